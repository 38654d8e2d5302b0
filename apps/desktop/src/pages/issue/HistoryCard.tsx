import { Chip } from '@heroui/react';
import { Download, Eye, History, QrCode } from 'lucide-react';
import type { ReactElement } from 'react';
import type { BatchSummary } from '@/api/catalogue/codes';
import { DataTable } from '@/components/DataTable';
import type { DataColumn, RowAction, SortDescriptor } from '@/components/DataTable';
import { NoticeBar } from '@/components/NoticeBar';
import { SectionCard } from '@/components/SectionCard';
import { formatDateTime, formatNumber } from '@/components/format';
import { purposeLabel } from './form';
import {
  HISTORY_PAGE_SIZE,
  clampPage,
  pageCount,
  rateText,
  sortBatches,
  statusMix,
} from './history';
import type { HistorySort } from './history';

export function StatusMix({
  byStatus,
}: {
  byStatus: BatchSummary['byStatus'] | undefined;
}): ReactElement {
  const mix = statusMix(byStatus);
  if (mix.length === 0) return <>—</>;
  return (
    <span className="flex flex-wrap gap-1">
      {mix.map((s) => (
        <Chip key={s.status} size="sm" color={s.tone}>
          {s.label} {s.count}
        </Chip>
      ))}
    </span>
  );
}

export interface HistoryCardProps {
  batches: readonly BatchSummary[];
  loading: boolean;
  error: string | null;
  onRetry: () => void;
  sort: HistorySort;
  onSortChange: (sort: HistorySort) => void;
  page: number;
  onPageChange: (page: number) => void;
  onOpen: (batch: BatchSummary) => void;
  onCsv: (batch: BatchSummary) => void;
  onQr: (batch: BatchSummary) => void;
  /** The download notices, shown here while no issue result is held. */
  notice?: { error: string | null; success: string | null; onClose: () => void };
}

const COLUMNS: readonly DataColumn<BatchSummary>[] = [
  {
    key: 'segmentPrefix',
    label: '号段',
    render: (b) => (
      <Chip size="sm" variant="secondary">
        {b.segmentPrefix}
      </Chip>
    ),
  },
  { key: 'resolutionType', label: '用途', render: (b) => purposeLabel(b.resolutionType) },
  { key: 'label', label: '批次名', render: (b) => b.label || '—' },
  {
    key: 'count',
    label: '数量',
    allowsSorting: true,
    align: 'end',
    render: (b) => formatNumber(b.count),
  },
  { key: 'byStatus', label: '状态分布', render: (b) => <StatusMix byStatus={b.byStatus} /> },
  { key: 'activatedRate', label: '激活率', align: 'end', render: (b) => rateText(b.activatedRate) },
  {
    key: 'createdAt',
    label: '创建时间',
    allowsSorting: true,
    render: (b) => formatDateTime(b.createdAt),
  },
];

export function HistoryCard(props: HistoryCardProps): ReactElement {
  const sorted = sortBatches(props.batches, props.sort);
  const count = pageCount(sorted.length);
  const page = clampPage(props.page, count);
  const rows = sorted.slice((page - 1) * HISTORY_PAGE_SIZE, page * HISTORY_PAGE_SIZE);
  const actions: RowAction<BatchSummary>[] = [
    { key: 'open', label: '查看详情', icon: <Eye size={14} />, onAction: props.onOpen },
    { key: 'csv', label: '导出 CSV', icon: <Download size={14} />, onAction: props.onCsv },
    { key: 'qr', label: '二维码图包', icon: <QrCode size={14} />, onAction: props.onQr },
  ];
  const descriptor: SortDescriptor = { column: props.sort.column, direction: props.sort.direction };
  return (
    <SectionCard
      title="发码历史"
      icon={<History size={18} />}
      actions={
        <Chip size="sm" variant="secondary">
          {props.batches.length} 批
        </Chip>
      }
    >
      <div className="flex flex-col gap-3">
        {props.notice && (
          <NoticeBar
            error={props.notice.error}
            success={props.notice.success}
            onClose={props.notice.onClose}
          />
        )}
        <DataTable
          label="发码批次历史"
          columns={COLUMNS}
          rows={rows}
          rowKey={(b) => b.batchId}
          rowActions={actions}
          loading={props.loading}
          error={props.error}
          onRetry={props.onRetry}
          emptyTitle="还没有发过码"
          emptyHint="在上方发一批,这里会记录每个批次的状态分布与激活率。"
          sortDescriptor={descriptor}
          onSortChange={(s) => {
            props.onSortChange({ column: String(s.column), direction: s.direction });
          }}
          onRowOpen={props.onOpen}
          page={page}
          pageCount={count}
          onPageChange={props.onPageChange}
        />
      </div>
    </SectionCard>
  );
}
