import { Chip } from '@heroui/react';
import { useMutation, useQueryClient } from '@tanstack/react-query';
import { Siren } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import type { RiskEvent } from '@/api/catalogue/inspection';
import { disposeRiskEventMutation } from '@/api/queries/inspection';
import { useConfirm } from '@/components/confirm';
import { DataTable } from '@/components/DataTable';
import type { DataColumn, RowAction, SortDescriptor } from '@/components/DataTable';
import { formatDateTime } from '@/components/format';
import { SectionCard } from '@/components/SectionCard';
import { sortRows } from '@/components/sort';
import type { Detail } from './DetailDialog';
import {
  DISPOSITIONS,
  actionTone,
  dispositionResult,
  disposalPrompt,
  disposedText,
  eventDetail,
  reasonsText,
  subjectText,
  tierTone,
} from './rules';
import type { DispositionView } from './rules';
import { NEWEST_FIRST, pageCount, pageOf } from './sorting';

function ResultCell({ event }: { event: RiskEvent }): ReactElement {
  const result = dispositionResult(event);
  return (
    <span title={result.tooltip}>
      <Chip size="sm" color={result.tone}>
        {result.label}
      </Chip>
    </span>
  );
}

const COLUMNS: readonly DataColumn<RiskEvent>[] = [
  {
    key: 'subject',
    label: '对象',
    render: (e) => <span className="font-mono text-xs">{subjectText(e)}</span>,
  },
  { key: 'score', label: '评分', allowsSorting: true, align: 'end' },
  {
    key: 'tier',
    label: '分档',
    render: (e) => (
      <Chip size="sm" color={tierTone(e.tier)}>
        {e.tier}
      </Chip>
    ),
  },
  {
    key: 'action',
    label: '处置',
    render: (e) => (
      <Chip size="sm" color={actionTone(e.action)}>
        {e.action}
      </Chip>
    ),
  },
  {
    key: 'reasons',
    label: '原因',
    render: (e) => {
      const text = reasonsText(e.reasons);
      return (
        <span title={text} className="block max-w-xs truncate">
          {text}
        </span>
      );
    },
  },
  { key: 'disposition', label: '处置结果', render: (e) => <ResultCell event={e} /> },
  { key: 'ts', label: '时间', allowsSorting: true, render: (e) => formatDateTime(e.ts) },
];

export interface RiskEventsCardProps {
  events: readonly RiskEvent[];
  loading: boolean;
  onError: (e: unknown) => void;
  onOpen: (detail: Detail) => void;
}

export function RiskEventsCard({
  events,
  loading,
  onError,
  onOpen,
}: RiskEventsCardProps): ReactElement {
  const client = useQueryClient();
  const confirm = useConfirm();
  const disposing = useMutation(disposeRiskEventMutation(client));
  const [sort, setSort] = useState<SortDescriptor>(NEWEST_FIRST);
  const [page, setPage] = useState(1);
  const [done, setDone] = useState<string | null>(null);
  const shown = pageOf(sortRows(events, sort), page);

  const dispose = async (event: RiskEvent, d: DispositionView): Promise<void> => {
    const prompt = disposalPrompt(event, d);
    const answer = await confirm({
      title: prompt.title,
      body: prompt.body,
      tone: prompt.tone,
      confirmText: prompt.confirmLabel,
      ...(prompt.reasonLabel === undefined
        ? {}
        : { reasonRequired: true, reasonLabel: prompt.reasonLabel }),
    });
    if (answer === false) return;
    setDone(null);
    disposing.mutate(
      {
        eventId: event.id,
        action: d.key,
        ...(answer.reason === undefined ? {} : { reason: answer.reason }),
      },
      {
        onSuccess: () => {
          setDone(disposedText(event, d));
        },
        onError,
      },
    );
  };

  const actions: readonly RowAction<RiskEvent>[] = DISPOSITIONS.map((d) => ({
    key: d.key,
    label: d.menuLabel,
    tone: d.key === 'blacklist' ? 'danger' : 'default',
    isDisabled: (e) => e.disposition !== undefined && e.disposition !== '',
    onAction: (e) => void dispose(e, d),
  }));

  return (
    <SectionCard title={`风险事件(${String(events.length)})`} icon={<Siren size={18} />}>
      <div className="flex flex-col gap-3">
        {done !== null && (
          <p role="status" className="text-sm text-success">
            {done}
          </p>
        )}
        <DataTable
          label="风险事件"
          columns={COLUMNS}
          rows={shown.rows}
          rowKey={(e) => e.id}
          rowActions={actions}
          loading={loading}
          sortDescriptor={sort}
          onSortChange={setSort}
          onRowOpen={(e) => {
            onOpen({ title: subjectText(e), text: eventDetail(e) });
          }}
          emptyTitle="暂无风险事件"
          emptyHint="风控引擎评分命中阈值后,事件(评分/分档/处置)会列在这里。"
          page={shown.page}
          pageCount={pageCount(events.length)}
          onPageChange={setPage}
        />
      </div>
    </SectionCard>
  );
}
