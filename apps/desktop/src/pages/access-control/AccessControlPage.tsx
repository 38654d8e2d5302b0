import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import type { ReactElement } from 'react';
import type { BlockedRange } from '@/api/catalogue/routing';
import { errorMessage } from '@/api/errors';
import { listAllowedDomainsQuery } from '@/api/queries/compliance';
import {
  blockRangeMutation,
  getBlocklistStatsQuery,
  getGatePolicyQuery,
  getGateTemplatesQuery,
  listBlockedRangesQuery,
  saveGatePolicyMutation,
  simulateGateMutation,
  unblockRangeMutation,
} from '@/api/queries/routing';
import { useScopeContext } from '@/auth/scopes';
import { useConfirm } from '@/components/confirm';
import { NoticeBar } from '@/components/NoticeBar';
import { useNotice } from '@/components/notice';
import { PageFrame } from '@/components/PageFrame';
import { BlocklistCard } from './BlocklistCard';
import { GateTestCard } from './GateTestCard';
import { PolicyCard } from './PolicyCard';
import { completePolicy, gateContext, isValidRange, policyBody, rangeEnds } from './gate';
import type { Policy } from './gate';

const DESCRIPTION =
  '扫码落地前的准入闸(边缘毫秒级、绝不回源):可疑 IP / 数据中心·云厂商(含 Amazon FBA·AWS,按 ASN)/ CIDR / 设备 / 地域 / 访问次数 / 订单地理匹配 任一不过即拦。被拦的坏流量可「斗篷跳转」到安全页(如亚马逊 listing),避免 FBA 库房·爬虫看到返现链接(《22》§7)。分流(按区域给合法用户选语言·站点版本)在「规则编辑器」。';

const BLOCKLIST_LIMIT = 500;

export function AccessControlPage(): ReactElement {
  const client = useQueryClient();
  const scopes = useScopeContext();
  const confirm = useConfirm();
  const policy = useQuery(getGatePolicyQuery());
  const blocklist = useQuery(listBlockedRangesQuery(BLOCKLIST_LIMIT));
  const stats = useQuery(getBlocklistStatsQuery());
  const allowlist = useQuery(listAllowedDomainsQuery());
  const notice = useNotice(policy.error ?? blocklist.error ?? stats.error);

  // The page's working copy; the backend's policy until the first edit.
  const [draft, setDraft] = useState<Policy | null>(null);
  const working = draft ?? (policy.data ? completePolicy(policy.data.policy) : null);

  const templating = useMutation({
    mutationFn: () => client.query(getGateTemplatesQuery()),
  });
  const saving = useMutation(saveGatePolicyMutation(client));
  const testing = useMutation(simulateGateMutation());
  const blocking = useMutation(blockRangeMutation(client));
  const unblocking = useMutation(unblockRangeMutation(client));

  const canConfigure = scopes.hasAny(
    'quilora:accesscontrol:configure',
    'quilora:accesscontrol:manage',
  );
  const canAdd = scopes.hasAny('quilora:accesscontrol:create', 'quilora:accesscontrol:manage');
  const canRemove = scopes.has('quilora:accesscontrol:manage');

  const applyTemplate = (name: 'strict' | 'relaxed'): void => {
    templating.mutate(undefined, {
      onSuccess: (templates) => {
        const chosen = templates[name];
        if (!chosen) {
          notice.fail(`没有「${name}」模板`);
          return;
        }
        setDraft(completePolicy({ ...chosen, template: name }));
        notice.succeed(`已套用「${name === 'strict' ? '严格' : '宽松'}」模板,记得保存。`);
      },
      onError: notice.fail,
    });
  };

  const save = (): void => {
    if (!working) return;
    saving.mutate(policyBody(working), {
      onSuccess: () => {
        setDraft({ ...working, template: 'custom' });
        notice.succeed('门禁策略已保存并发布到解析面(gate 投影已更新)。挂了门禁的码即刻生效。');
      },
      onError: notice.fail,
    });
  };

  const addRange = async (start: string, label: string): Promise<boolean> => {
    if (!isValidRange(start)) {
      notice.fail('IP 区间格式非法(支持 CIDR「10.0.0.0/8」或单 IP「1.2.3.4」)。');
      return false;
    }
    const range = label.trim() === '' ? { start: start.trim() } : { start: start.trim(), label };
    try {
      await blocking.mutateAsync(range);
      notice.succeed('已加入黑名单。');
      return true;
    } catch (e) {
      notice.fail(e);
      return false;
    }
  };

  const removeRange = async (entry: BlockedRange): Promise<void> => {
    const { start, end } = rangeEnds(entry);
    const answer = await confirm({
      title: '移除该黑名单区间?',
      tone: 'danger',
      confirmText: '移除',
      body: (
        <p className="text-sm">
          <span className="font-mono">{`${start} – ${end}`}</span>
          {entry.label ? `（${entry.label}）` : ''}
        </p>
      ),
    });
    if (!answer) return;
    unblocking.mutate(entry.id, {
      onSuccess: () => {
        notice.succeed('已移除。');
      },
      onError: notice.fail,
    });
  };

  return (
    <PageFrame title="准入门禁 · 权限控制" description={DESCRIPTION}>
      <NoticeBar notice={notice} />
      <div className="grid items-start gap-4 xl:grid-cols-2">
        <PolicyCard
          policy={working}
          onChange={setDraft}
          rulesetId={policy.data?.rulesetId}
          onTemplate={applyTemplate}
          templating={templating.isPending}
          onSave={save}
          saving={saving.isPending}
          canConfigure={canConfigure}
          allowedDomains={allowlist.data ? allowlist.data.map((d) => d.domain) : null}
        />
        <div className="flex flex-col gap-4">
          <GateTestCard
            testing={testing.isPending}
            decision={testing.data}
            onTest={(fields) => {
              testing.mutate(gateContext(fields), { onError: notice.fail });
            }}
          />
          <BlocklistCard
            entries={blocklist.data ?? []}
            count={stats.data?.count}
            loading={blocklist.isPending}
            error={blocklist.isError ? errorMessage(blocklist.error) : null}
            onRetry={() => void blocklist.refetch()}
            onAdd={addRange}
            adding={blocking.isPending}
            onRemove={(e) => void removeRange(e)}
            canAdd={canAdd}
            canRemove={canRemove}
          />
        </div>
      </div>
    </PageFrame>
  );
}
