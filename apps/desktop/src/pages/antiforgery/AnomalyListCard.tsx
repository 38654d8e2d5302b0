import { Button, Chip } from '@heroui/react';
import { Download, ListChecks } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import type { Anomaly } from '@/api/catalogue/inspection';
import { csvFile } from '@/components/csv';
import { DataTable } from '@/components/DataTable';
import type { DataColumn, SortDescriptor } from '@/components/DataTable';
import { saveFile } from '@/components/download';
import { formatDateTime, formatValue } from '@/components/format';
import { SectionCard } from '@/components/SectionCard';
import { sortRows } from '@/components/sort';
import type { Detail } from './DetailDialog';
import { ANOMALY_HEADER, anomalyFileName, anomalyRows, kindLabel } from './rules';
import type { KindCount } from './rules';
import { NEWEST_FIRST, pageCount, pageOf } from './sorting';

const COLUMNS: readonly DataColumn<Anomaly>[] = [
  {
    key: 'token',
    label: 'token',
    render: (a) => <span className="font-mono text-xs">{a.token}</span>,
  },
  {
    key: 'kind',
    label: '类型',
    render: (a) => (
      <Chip size="sm" color="warning">
        {kindLabel(a.kind)}
      </Chip>
    ),
  },
  {
    key: 'detail',
    label: '详情',
    render: (a) => {
      const text = formatValue(a.detail);
      return (
        <span title={text} className="block max-w-md truncate">
          {text}
        </span>
      );
    },
  },
  { key: 'ts', label: '时间', allowsSorting: true, render: (a) => formatDateTime(a.ts) },
];

export interface AnomalyListCardProps {
  anomalies: readonly Anomaly[];
  counts: readonly KindCount[];
  kind: string | undefined;
  loading: boolean;
  onKind: (kind: string | undefined) => void;
  onOpen: (detail: Detail) => void;
}

export function AnomalyListCard(props: AnomalyListCardProps): ReactElement {
  const { anomalies, counts, kind, loading, onKind, onOpen } = props;
  const [sort, setSort] = useState<SortDescriptor>(NEWEST_FIRST);
  const [page, setPage] = useState(1);
  const shown = pageOf(sortRows(anomalies, sort), page);

  const choose = (next: string | undefined): void => {
    onKind(next);
    setPage(1);
  };
  // Every loaded anomaly of the filter, in the order the backend sent them.
  const exportCsv = (): void => {
    saveFile(csvFile([ANOMALY_HEADER, ...anomalyRows(anomalies)]), anomalyFileName(kind));
  };

  return (
    <SectionCard
      title="稽查面板 · 渠道异常明细"
      icon={<ListChecks size={18} />}
      actions={
        <Button
          size="sm"
          variant="secondary"
          isDisabled={anomalies.length === 0}
          onPress={exportCsv}
        >
          <Download size={14} aria-hidden="true" />
          维权导出 CSV
        </Button>
      }
    >
      <DataTable
        label="渠道异常明细"
        columns={COLUMNS}
        rows={shown.rows}
        rowKey={(a) => a.id ?? `${a.token}-${String(a.ts)}-${a.kind}`}
        loading={loading}
        sortDescriptor={sort}
        onSortChange={setSort}
        onRowOpen={(a) => {
          onOpen({ title: a.token, text: formatValue(a.detail) });
        }}
        emptyTitle="暂无渠道异常"
        emptyHint="渠道完整性引擎命中窜货/跨区后,异常明细会列在这里。"
        page={shown.page}
        pageCount={pageCount(anomalies.length)}
        onPageChange={setPage}
        topContent={
          <div className="flex flex-wrap items-center gap-2" role="group" aria-label="按类型筛选">
            <Button
              size="sm"
              variant={kind === undefined ? 'primary' : 'tertiary'}
              aria-pressed={kind === undefined}
              onPress={() => {
                choose(undefined);
              }}
            >
              全部
            </Button>
            {counts.length === 0 ? (
              <span className="text-sm text-muted">暂无渠道异常</span>
            ) : (
              counts.map((c) => (
                <Button
                  key={c.kind}
                  size="sm"
                  variant={kind === c.kind ? 'primary' : 'tertiary'}
                  aria-pressed={kind === c.kind}
                  onPress={() => {
                    choose(c.kind);
                  }}
                >
                  {kindLabel(c.kind)}:{c.count}
                </Button>
              ))
            )}
          </div>
        }
      />
    </SectionCard>
  );
}
