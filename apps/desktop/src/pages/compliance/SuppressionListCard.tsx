import { Button, Chip } from '@heroui/react';
import { RefreshCw, ShieldOff, ShieldCheck, X } from 'lucide-react';
import { useMutation, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import type { ReactElement } from 'react';
import type { Suppression } from '@/api/catalogue/compliance';
import { liftSuppressionMutation } from '@/api/queries/compliance';
import { useConfirm } from '@/components/confirm';
import { DataTable } from '@/components/DataTable';
import type { DataColumn, RowAction } from '@/components/DataTable';
import { formatDateTime } from '@/components/format';
import { SectionCard } from '@/components/SectionCard';
import { StatePanel } from '@/components/StatePanel';
import { TextInput } from '@/components/Field';
import type { Notify } from '@/components/notice';
import { entryDetail, matching, pageCount, pageRows, typeLabel } from './suppression';

export interface SuppressionListCardProps {
  entries: readonly Suppression[];
  loading: boolean;
  onReload: () => void;
  notify: Notify;
}

const COLUMNS: readonly DataColumn<Suppression>[] = [
  {
    key: 'identifierType',
    label: '类型',
    render: (e) => (
      <Chip size="sm" variant="secondary">
        {typeLabel(e.identifierType)}
      </Chip>
    ),
  },
  {
    key: 'identifierValue',
    label: '标识',
    render: (e) => (
      <span title={entryDetail(e)} className="font-mono text-xs">
        {e.identifierValue}
      </span>
    ),
  },
  { key: 'ts', label: '时间', render: (e) => formatDateTime(e.ts) },
];

export function SuppressionListCard({
  entries,
  loading,
  onReload,
  notify,
}: SuppressionListCardProps): ReactElement {
  const confirm = useConfirm();
  const lifting = useMutation(liftSuppressionMutation(useQueryClient()));
  const [term, setTerm] = useState('');
  const [page, setPage] = useState(1);
  const shown = matching(entries, term);
  const pages = pageCount(shown.length);
  const current = Math.min(page, pages);
  const searching = term.trim() !== '';

  const search = (value: string): void => {
    setTerm(value);
    setPage(1);
  };

  const lift = async (entry: Suppression): Promise<void> => {
    const answer = await confirm({
      title: '解除抑制',
      body: `将把 ${entry.identifierValue} 移出抑制名单,此后回灌/触达会重新包含该标识。请确认已获得对方明确同意。`,
      tone: 'warning',
      reasonRequired: true,
      reasonLabel: '解除原因(合规留痕)',
      confirmText: '解除抑制',
    });
    if (answer === false) return;
    lifting.mutate(
      { id: entry.id, ...(answer.reason === undefined ? {} : { reason: answer.reason }) },
      {
        onSuccess: () => {
          notify.succeed(`已解除抑制 ${entry.identifierValue}(此后回灌/触达会重新包含该标识)`);
        },
        onError: notify.fail,
      },
    );
  };

  const actions: readonly RowAction<Suppression>[] = [
    {
      key: 'lift',
      label: '解除抑制',
      icon: <ShieldOff size={14} />,
      tone: 'danger',
      onAction: (e) => void lift(e),
    },
  ];

  return (
    <SectionCard
      title={`抑制名单(${String(entries.length)})`}
      icon={<ShieldCheck size={18} />}
      actions={
        <Button size="sm" variant="tertiary" isDisabled={loading} onPress={onReload}>
          <RefreshCw size={14} aria-hidden="true" /> 刷新
        </Button>
      }
    >
      {loading && entries.length === 0 ? (
        <StatePanel state="loading" loadingLabel="加载抑制名单…" />
      ) : (
        <DataTable
          label="抑制名单"
          columns={COLUMNS}
          rows={pageRows(shown, current)}
          rowKey={(e) => e.id}
          rowActions={actions}
          emptyTitle={searching ? '无匹配标识' : '名单为空'}
          emptyHint={
            searching
              ? '换个邮箱/手机关键词再试。'
              : '尚无退订标识。代客退订或消费者自助退订后,标识级条目会列在这里。'
          }
          page={current}
          pageCount={pages}
          onPageChange={setPage}
          topContent={
            <span className="flex items-end gap-1">
              <TextInput
                type="search"
                label={<span className="sr-only">搜索抑制名单标识</span>}
                placeholder="搜索标识(邮箱 / 手机)…"
                value={term}
                onChange={search}
              />
              {term !== '' && (
                <Button
                  size="sm"
                  variant="ghost"
                  isIconOnly
                  aria-label="清除搜索"
                  onPress={() => {
                    search('');
                  }}
                >
                  <X size={14} aria-hidden="true" />
                </Button>
              )}
            </span>
          }
        />
      )}
    </SectionCard>
  );
}
