import { Button, Chip, Spinner } from '@heroui/react';
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { Globe, RefreshCw, Trash2 } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement, ReactNode } from 'react';
import type { CustomDomain } from '@/api/catalogue/integrations';
import {
  addDomainMutation,
  domainOperationMutation,
  listDomainsQuery,
  type DomainOperation,
} from '@/api/queries/integrations';
import { useConfirm } from '@/components/confirm';
import { CopySnippet } from '@/components/CopySnippet';
import { DataTable } from '@/components/DataTable';
import type { DataColumn } from '@/components/DataTable';
import { TextInput } from '@/components/Field';
import { useNotice } from '@/components/notice';
import { NoticeBar } from '@/components/NoticeBar';
import { PageFrame } from '@/components/PageFrame';
import { SectionCard } from '@/components/SectionCard';
import { StatusChip } from '@/components/StatusChip';
import {
  EXAMPLE_HOST,
  dnsRecords,
  domainStatus,
  needsRecords,
  pollInterval,
  tlsInProgress,
  tlsStatus,
  waiting,
} from './domains';

const WAIT_TEXT = '等待 DNS 传播 / 证书签发中,系统每 8 秒自动复检';

const DONE: Record<DomainOperation, (host: string) => string> = {
  refresh: () => 'TLS 状态已刷新',
  verify: () => '已提交验证,等待 DNS 校验',
  delete: (host) => `已删除 ${host}`,
};

function DnsGuide({
  domains,
  busy,
  onVerify,
}: {
  domains: readonly CustomDomain[];
  busy: (id: string) => boolean;
  onVerify: (d: CustomDomain) => void;
}): ReactElement {
  return (
    <SectionCard title="DNS 配置引导" icon={<Globe size={18} />}>
      <div className="flex flex-col gap-3">
        <p className="text-sm text-muted">
          在你的 DNS 服务商添加下列记录,然后点验证;生效后本卡片自动收起。
        </p>
        {domains.map((d) => (
          <details key={d.id} open className="rounded-lg border border-border p-3">
            <summary className="flex cursor-pointer flex-wrap items-center gap-2">
              <span className="font-mono font-semibold">{d.hostname}</span>
              <StatusChip status={domainStatus(d.status)} />
              <Chip size="sm" color={tlsStatus(d.tlsStatus).color}>
                TLS {tlsStatus(d.tlsStatus).label}
              </Chip>
            </summary>
            <div className="mt-3 flex flex-col gap-2">
              {dnsRecords(d).map((r) => (
                <div key={r.type} className="flex flex-wrap items-center gap-2 text-sm">
                  <Chip size="sm" variant="secondary">
                    {r.type}
                  </Chip>
                  <span>
                    主机 <code className="font-mono">{r.host}</code>
                  </span>
                  <span>值</span>
                  <CopySnippet value={r.value} bordered />
                </div>
              ))}
              {waiting(d) && (
                <p className="flex items-center gap-2 text-sm text-warning">
                  <Spinner size="sm" color="warning" aria-label="等待 DNS 传播 / 签发证书" />
                  {WAIT_TEXT}…
                </p>
              )}
              <div>
                <Button
                  size="sm"
                  variant="primary"
                  isPending={busy(d.id)}
                  onPress={() => {
                    onVerify(d);
                  }}
                >
                  验证
                </Button>
              </div>
            </div>
          </details>
        ))}
      </div>
    </SectionCard>
  );
}

export function DomainsPage(): ReactElement {
  const client = useQueryClient();
  const confirm = useConfirm();
  const list = useQuery({
    ...listDomainsQuery(),
    refetchInterval: (query) => pollInterval(query.state.data),
  });
  const notice = useNotice(list.error);
  const [host, setHost] = useState('');
  const [busy, setBusy] = useState<ReadonlySet<string>>(new Set());
  const adding = useMutation(addDomainMutation(client));
  const operating = useMutation(domainOperationMutation(client));
  const domains = list.data ?? [];

  const add = (): void => {
    const name = host.trim();
    if (name === '') return;
    notice.clear();
    adding.mutate(name, {
      onSuccess: () => {
        setHost('');
        notice.succeed(`已添加域名 ${name},按引导配置 DNS 后验证`);
      },
      onError: notice.fail,
    });
  };

  const mark = (id: string, on: boolean): void => {
    setBusy((prev) => {
      const next = new Set(prev);
      if (on) next.add(id);
      else next.delete(id);
      return next;
    });
  };

  const run = (d: CustomDomain, op: DomainOperation): void => {
    notice.clear();
    mark(d.id, true);
    operating.mutate(
      { id: d.id, op },
      {
        onSuccess: () => {
          notice.succeed(DONE[op](d.hostname));
        },
        onError: notice.fail,
        onSettled: () => {
          mark(d.id, false);
        },
      },
    );
  };

  const remove = async (d: CustomDomain): Promise<void> => {
    const body: ReactNode = (
      <>
        确认删除 <strong className="font-mono">{d.hostname}</strong>?
        {d.status === 'active'
          ? ' 该域名已生效,删除后将立即中断所有通过它访问的站点与扫码落地页。'
          : ' 删除后需重新添加并重走 DNS 验证流程。'}
      </>
    );
    const answer = await confirm({
      title: '删除白标域名',
      body,
      tone: 'danger',
      confirmText: '删除',
    });
    if (answer !== false) run(d, 'delete');
  };

  const columns: readonly DataColumn<CustomDomain>[] = [
    { key: 'hostname', label: '域名', render: (d) => <CopySnippet value={d.hostname} /> },
    { key: 'status', label: '状态', render: (d) => <StatusChip status={domainStatus(d.status)} /> },
    {
      key: 'tlsStatus',
      label: 'TLS',
      render: (d) => (
        <span className="inline-flex items-center gap-1.5">
          <StatusChip status={tlsStatus(d.tlsStatus)} />
          {tlsInProgress(d) && (
            <span title={WAIT_TEXT} className="inline-flex">
              <Spinner size="sm" color="warning" aria-label="TLS 签发中" />
            </span>
          )}
        </span>
      ),
    },
    {
      key: 'actions',
      label: '操作',
      render: (d) => (
        <span className="inline-flex items-center gap-1">
          <Button
            size="sm"
            variant="tertiary"
            isPending={busy.has(d.id)}
            onPress={() => {
              run(d, 'refresh');
            }}
          >
            刷新 TLS
          </Button>
          <Button
            size="sm"
            variant="ghost"
            isIconOnly
            aria-label="删除域名"
            isDisabled={busy.has(d.id)}
            className="text-danger"
            onPress={() => void remove(d)}
          >
            <span title="删除域名" className="inline-flex">
              <Trash2 size={14} aria-hidden="true" />
            </span>
          </Button>
        </span>
      ),
    },
  ];

  const guide = needsRecords(domains);

  return (
    <PageFrame
      title="白标域名"
      description="添加品牌域名 → 按 CNAME/TXT 引导配 DNS → 验证 → TLS 自动轮询生效。真实 provider 待凭证(§3-E)。N4 A2。"
    >
      <NoticeBar notice={notice} />
      <SectionCard title="添加域名" accent icon={<Globe size={18} />}>
        <div className="flex flex-wrap items-end gap-3">
          <TextInput
            className="flex min-w-72 flex-1 flex-col gap-1"
            label={`域名(如 ${EXAMPLE_HOST})`}
            value={host}
            onChange={setHost}
            onEnter={add}
          />
          <Button
            variant="primary"
            isDisabled={host.trim() === ''}
            isPending={adding.isPending}
            onPress={add}
          >
            添加
          </Button>
        </div>
      </SectionCard>
      <SectionCard
        title={`域名(${String(domains.length)})`}
        actions={
          <Button
            size="sm"
            variant="tertiary"
            isPending={list.isFetching}
            onPress={() => void list.refetch()}
          >
            <RefreshCw size={14} aria-hidden="true" /> 刷新
          </Button>
        }
      >
        <DataTable
          label="白标域名列表"
          columns={columns}
          rows={domains}
          rowKey={(d) => d.id}
          loading={list.isPending}
          emptyTitle="暂无白标域名"
          emptyHint="添加品牌域名,按引导配置 DNS 后验证生效。"
        />
      </SectionCard>
      {guide.length > 0 && (
        <DnsGuide
          domains={guide}
          busy={(id) => busy.has(id)}
          onVerify={(d) => {
            run(d, 'verify');
          }}
        />
      )}
    </PageFrame>
  );
}
