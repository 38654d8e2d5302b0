import { Button, Chip } from '@heroui/react';
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { ShieldCheck } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import type { AllowedDomain } from '@/api/catalogue/compliance';
import {
  allowRedirectDomainMutation,
  listAllowedDomainsQuery,
  removeAllowedDomainMutation,
} from '@/api/queries/compliance';
import { useConfirm } from '@/components/confirm';
import { DataTable } from '@/components/DataTable';
import type { DataColumn, RowAction } from '@/components/DataTable';
import { TextInput } from '@/components/Field';
import { formatDateTime } from '@/components/format';
import { useNotice } from '@/components/notice';
import { NoticeBar } from '@/components/NoticeBar';
import { SectionCard } from '@/components/SectionCard';
import { StatePanel } from '@/components/StatePanel';
import { sourceView } from './platforms';

const COLUMNS: readonly DataColumn<AllowedDomain>[] = [
  {
    key: 'domain',
    label: '域名',
    render: (a) => <span className="font-mono text-xs">{a.domain}</span>,
  },
  {
    key: 'source',
    label: '来源',
    render: (a) => {
      const view = sourceView(a.source);
      return (
        <Chip size="sm" color={view.color} variant={view.variant}>
          {view.label}
        </Chip>
      );
    },
  },
  { key: 'createdAt', label: '添加时间', render: (a) => formatDateTime(a.createdAt) },
];

/** The domains a scan may redirect to; synchronised entries are read-only. */
export function AllowlistCard(): ReactElement {
  const client = useQueryClient();
  const confirm = useConfirm();
  const list = useQuery(listAllowedDomainsQuery());
  const notice = useNotice(list.error);
  const [domain, setDomain] = useState('');
  const adding = useMutation(allowRedirectDomainMutation(client));
  const removing = useMutation(removeAllowedDomainMutation(client));

  const add = (): void => {
    const d = domain.trim().toLowerCase();
    if (d === '') return;
    notice.clear();
    adding.mutate(d, {
      onSuccess: () => {
        setDomain('');
        notice.succeed(`已加入白名单:${d}`);
      },
      onError: notice.fail,
    });
  };

  const actions: readonly RowAction<AllowedDomain>[] = [
    {
      key: 'remove',
      label: '移出白名单',
      tone: 'danger',
      isDisabled: (a) => sourceView(a.source).key !== 'manual',
      onAction: (a) =>
        void (async () => {
          const answer = await confirm({
            title: `移出 ${a.domain}?`,
            body: '扫码将不再允许跳转到该域名(立即生效,fail-closed)。',
            tone: 'danger',
            confirmText: '移出',
          });
          if (answer === false) return;
          notice.clear();
          removing.mutate(a.domain, {
            onSuccess: () => {
              notice.succeed(`已移出:${a.domain}`);
            },
            onError: notice.fail,
          });
        })(),
    },
  ];

  return (
    <SectionCard title="扫码目的地白名单" icon={<ShieldCheck size={18} />}>
      <div className="flex flex-col gap-3">
        <p className="text-sm text-muted">
          扫码跳转与表单提交后跳转只放行以下域名(未命中一律拦截)。独立站/平台应用来源自动同步,只读。
        </p>
        <NoticeBar notice={notice} />
        <div className="flex flex-wrap items-end gap-2">
          <TextInput
            className="flex min-w-64 flex-1 flex-col gap-1"
            label="添加域名(手工)"
            placeholder="download.yourbrand.com"
            value={domain}
            onChange={setDomain}
            onEnter={add}
          />
          <Button
            variant="primary"
            isDisabled={domain.trim() === ''}
            isPending={adding.isPending}
            onPress={add}
          >
            添加
          </Button>
        </div>
        {list.isPending ? (
          <StatePanel state="loading" />
        ) : (list.data ?? []).length === 0 && !list.isError ? (
          <StatePanel
            state="empty"
            title="还没有白名单域名"
            hint="添加你的说明书站 / App 下载页域名,或在独立站验证域名后自动同步。"
          />
        ) : (
          <DataTable
            label="扫码目的地白名单"
            columns={COLUMNS}
            rows={list.data ?? []}
            rowKey={(a) => a.domain}
            rowActions={actions}
            error={list.isError ? list.error.message : null}
            onRetry={() => void list.refetch()}
          />
        )}
      </div>
    </SectionCard>
  );
}
