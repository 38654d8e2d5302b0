import { Button, Chip, Tabs } from '@heroui/react';
import { keepPreviousData, useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { Eye, ListChecks, ReceiptText, RefreshCw, Search } from 'lucide-react';
import { useEffect, useState } from 'react';
import type { ReactElement } from 'react';
import { reviewReceipt } from '@/api/catalogue/receipts';
import type { Receipt } from '@/api/catalogue/receipts';
import {
  getReceiptQuery,
  listReceiptsQuery,
  listReviewQueueQuery,
  receiptsKeys,
} from '@/api/queries/receipts';
import { errorMessage } from '@/api/errors';
import { useScopeContext } from '@/auth/scopes';
import { useConfirm } from '@/components/confirm';
import { DataTable } from '@/components/DataTable';
import type { DataColumn, RowAction, SortDescriptor } from '@/components/DataTable';
import { TextInput } from '@/components/Field';
import { formatDateTime } from '@/components/format';
import { NoticeBar } from '@/components/NoticeBar';
import { useNotice } from '@/components/notice';
import { PageFrame } from '@/components/PageFrame';
import { SectionCard } from '@/components/SectionCard';
import { SideDrawer } from '@/components/SideDrawer';
import { StatePanel } from '@/components/StatePanel';
import { ParsedFields, ReceiptTrail, ReviewButtons, RiskBar, RiskGauge, StatusChip } from './parts';
import {
  INITIAL_SORT,
  STATUS_TABS,
  clampPage,
  decided,
  pageCount,
  pageQuery,
  pageRows,
  probedPage,
  sortReceipts,
  statusInfo,
  summaryLine,
} from './receipts';
import type { ReceiptSort, StatusTab } from './receipts';

export const RECEIPTS_TITLE = '小票复核';
const DESCRIPTION = '人工复核队列:看解析字段/反欺诈分 → 通过(补发奖+回灌)/驳回。F 域 C3/M12。';

type Decision = 'approve' | 'reject';

function receiptCell(r: Receipt): ReactElement {
  return (
    <span className="flex flex-col">
      <span className="font-mono text-xs">{r.id}</span>
      <span className="text-xs text-muted">{summaryLine(r)}</span>
    </span>
  );
}

const BASE_COLUMNS: readonly DataColumn<Receipt>[] = [
  { key: 'receipt', label: '小票', render: receiptCell },
  { key: 'status', label: '状态', render: (r) => <StatusChip status={r.status} /> },
  { key: 'risk', label: '风险分', align: 'center', render: (r) => <RiskGauge receipt={r} /> },
];
const TIME_COLUMN: DataColumn<Receipt> = {
  key: 'time',
  label: '时间',
  render: (r) => formatDateTime(r.ts),
};

export function ReceiptsPage(): ReactElement {
  const notice = useNotice();
  const confirm = useConfirm();
  const client = useQueryClient();
  const canApprove = useScopeContext().has('quilora:receipt:approve');
  const { fail } = notice;

  const queue = useQuery(listReviewQueueQuery());
  const [sort, setSort] = useState<ReceiptSort>(INITIAL_SORT);
  const [queuePage, setQueuePage] = useState(1);
  const [tab, setTab] = useState<StatusTab>('all');
  const [page, setPage] = useState(1);
  const all = useQuery({
    ...listReceiptsQuery(pageQuery(tab, page)),
    placeholderData: keepPreviousData,
  });
  const [lookupId, setLookupId] = useState('');
  // The id last looked up; its receipt is read (and after a decision read
  // again) under the receipt's own key.
  const [asked, setAsked] = useState<string | null>(null);
  const lookup = useQuery({ ...getReceiptQuery(asked ?? ''), enabled: asked !== null });
  const found = asked !== null && lookup.isSuccess ? lookup.data : null;
  const [open, setOpen] = useState<Receipt | null>(null);
  const openRead = useQuery({ ...getReceiptQuery(open?.id ?? ''), enabled: open !== null });
  const opened = open && openRead.data?.id === open.id ? openRead.data : open;

  useEffect(() => {
    if (queue.error) fail(queue.error);
  }, [queue.error, fail]);
  useEffect(() => {
    if (lookup.error) fail(lookup.error);
  }, [lookup.error, fail]);

  const runLookup = (): void => {
    const id = lookupId.trim();
    if (id === '') return;
    notice.clear();
    if (id === asked) void lookup.refetch();
    else setAsked(id);
  };

  const decide = useMutation({
    mutationFn: async (v: { receipt: Receipt; decision: Decision; reason?: string }) => {
      await reviewReceipt(
        v.receipt.id,
        v.decision === 'approve'
          ? { decision: 'approve' }
          : { decision: 'reject', reason: v.reason },
      );
    },
    onMutate: () => {
      notice.clear();
    },
    onSuccess: (_, v) => {
      // A looked-up copy shows the decision at once; the reads that follow
      // bring the server's record with its trail.
      client.setQueryData(receiptsKeys.detail(v.receipt.id), (current: Receipt | undefined) =>
        current ? decided(current, v.decision, v.reason) : current,
      );
      void client.invalidateQueries({ queryKey: receiptsKeys.all });
      setOpen(null);
      notice.succeed(v.decision === 'approve' ? '已通过:补发奖励 + 广告回灌已触发' : '已驳回');
    },
    onError: notice.fail,
  });
  const decidingId = decide.isPending ? decide.variables.receipt.id : undefined;

  const onDecide = async (receipt: Receipt, decision: Decision): Promise<void> => {
    const answer =
      decision === 'approve'
        ? await confirm({
            title: '通过该小票?',
            body: '通过后将立即:① 补发活动奖励 ② 向广告平台回灌转化(CAPI)③ 给画像打标。该操作有副作用且不可撤销。',
            confirmText: '通过并发奖',
            tone: 'primary',
          })
        : await confirm({
            title: '驳回该小票?',
            body: '驳回后该小票不发奖、不回灌。请填写驳回原因(留痕)。',
            confirmText: '驳回',
            tone: 'danger',
            reasonRequired: true,
            reasonLabel: '驳回原因',
          });
    if (answer === false) return;
    decide.mutate({ receipt, decision, reason: answer.reason });
  };

  const buttons = (r: Receipt, long = false): ReactElement => (
    <ReviewButtons
      receipt={r}
      long={long}
      deciding={decidingId === r.id}
      locked={decidingId !== undefined}
      onDecide={(receipt, decision) => void onDecide(receipt, decision)}
    />
  );
  const detailsAction: RowAction<Receipt> = {
    key: 'details',
    label: '查看详情',
    icon: <Eye size={14} />,
    onAction: setOpen,
  };

  const queueRows = Array.isArray(queue.data) ? queue.data : [];
  const sorted = sortReceipts(queueRows, sort);
  const queuePages = pageCount(sorted.length);
  const shownQueuePage = clampPage(queuePage, sorted.length);
  const queueColumns: DataColumn<Receipt>[] = [
    ...BASE_COLUMNS.map((c) => (c.key === 'risk' ? { ...c, allowsSorting: true } : c)),
    { ...TIME_COLUMN, allowsSorting: true },
    ...(canApprove ? [{ key: 'ops', label: '操作', render: (r: Receipt) => buttons(r) }] : []),
  ];
  const sortDescriptor: SortDescriptor = { column: sort.column, direction: sort.direction };

  const probed = probedPage(Array.isArray(all.data) ? all.data : []);
  const allColumns: DataColumn<Receipt>[] = [
    ...BASE_COLUMNS,
    { key: 'rejectReason', label: '驳回原因', render: (r) => r.rejectReason ?? '—' },
    TIME_COLUMN,
    {
      key: 'ops',
      label: '操作',
      render: (r) =>
        canApprove && r.status === 'review' ? (
          buttons(r)
        ) : (
          <Button
            size="sm"
            variant="ghost"
            aria-label={`详情 ${r.id}`}
            onPress={() => {
              setOpen(r);
            }}
          >
            详情
          </Button>
        ),
    },
  ];

  const refreshButton = (onPress: () => void, busy: boolean): ReactElement => (
    <Button size="sm" variant="tertiary" isDisabled={busy} onPress={onPress}>
      <RefreshCw size={14} aria-hidden="true" /> 刷新
    </Button>
  );

  const allTable = (
    <DataTable
      label="全部小票"
      columns={allColumns}
      rows={probed.rows}
      rowKey={(r) => r.id}
      rowActions={[detailsAction]}
      loading={all.isPending}
      error={all.isError ? errorMessage(all.error) : null}
      onRetry={() => void all.refetch()}
      emptyTitle="暂无小票"
      emptyHint="切换上方状态筛选查看不同阶段的小票。"
      onRowOpen={setOpen}
      page={page}
      pageCount={probed.hasNext ? page + 1 : page}
      onPageChange={setPage}
    />
  );

  return (
    <PageFrame title={RECEIPTS_TITLE} description={DESCRIPTION}>
      <NoticeBar notice={notice} />
      {queue.isPending ? (
        <StatePanel state="loading" loadingLabel="加载小票复核队列…" />
      ) : (
        <SectionCard
          title={`待复核队列(${String(queueRows.length)})`}
          icon={<ListChecks size={18} />}
          actions={refreshButton(() => void queue.refetch(), queue.isFetching)}
        >
          <DataTable
            label="待复核小票队列"
            columns={queueColumns}
            rows={pageRows(sorted, shownQueuePage)}
            rowKey={(r) => r.id}
            rowActions={[detailsAction]}
            emptyTitle="暂无待复核小票"
            emptyHint="消费者上传小票后,待人工复核的会在此排队。"
            sortDescriptor={sortDescriptor}
            onSortChange={(next) => {
              setSort({
                column: next.column === 'time' ? 'time' : 'risk',
                direction: next.direction,
              });
              setQueuePage(1);
            }}
            onRowOpen={setOpen}
            page={shownQueuePage}
            pageCount={queuePages}
            onPageChange={setQueuePage}
          />
        </SectionCard>
      )}
      <SectionCard
        title="全部小票"
        icon={<ReceiptText size={18} />}
        actions={refreshButton(() => void all.refetch(), all.isFetching)}
      >
        <Tabs
          selectedKey={tab}
          onSelectionChange={(key) => {
            setTab(String(key) as StatusTab);
            setPage(1);
          }}
        >
          <Tabs.ListContainer>
            <Tabs.List aria-label="小票状态筛选">
              {STATUS_TABS.map((t) => (
                <Tabs.Tab key={t.key} id={t.key}>
                  {t.label}
                  <Tabs.Indicator />
                </Tabs.Tab>
              ))}
            </Tabs.List>
          </Tabs.ListContainer>
          {STATUS_TABS.map((t) => (
            <Tabs.Panel key={t.key} id={t.key}>
              {allTable}
            </Tabs.Panel>
          ))}
        </Tabs>
      </SectionCard>
      <SectionCard title="按 ID 查小票" icon={<Search size={18} />}>
        <div className="flex flex-col gap-4">
          <div className="flex items-end gap-2">
            <TextInput
              label="小票 id"
              value={lookupId}
              onChange={setLookupId}
              onEnter={runLookup}
            />
            <Button
              isDisabled={lookupId.trim() === ''}
              isPending={lookup.isFetching}
              onPress={runLookup}
            >
              查询
            </Button>
          </div>
          {found && (
            <div className="flex flex-col gap-3" aria-label={`小票 ${found.id}`} role="group">
              <div className="flex flex-wrap items-center gap-2">
                <span className="font-mono text-sm">{found.id}</span>
                <StatusChip status={found.status} />
                <span className="text-sm text-muted">{formatDateTime(found.ts)}</span>
              </div>
              <RiskBar receipt={found} />
              <ParsedFields receipt={found} />
              {found.status === 'rejected' && found.rejectReason && (
                <p className="text-sm">驳回原因:{found.rejectReason}</p>
              )}
              <ReceiptTrail receipt={found} />
              {found.status === 'review' ? (
                canApprove && buttons(found, true)
              ) : (
                <Chip size="sm" variant="secondary">
                  {`已裁决:${statusInfo(found.status).label}`}
                </Chip>
              )}
            </div>
          )}
        </div>
      </SectionCard>
      <SideDrawer
        open={open !== null}
        title="小票详情"
        subtitle={open ? `${open.id} · ${formatDateTime(open.ts)}` : undefined}
        onClose={() => {
          setOpen(null);
        }}
        footer={
          <>
            <Button
              variant="tertiary"
              onPress={() => {
                setOpen(null);
              }}
            >
              关闭
            </Button>
            {opened && opened.status === 'review' && canApprove && buttons(opened, true)}
          </>
        }
      >
        {opened && (
          <div className="flex flex-col gap-4">
            <StatusChip status={opened.status} />
            <RiskBar receipt={opened} />
            <section className="flex flex-col gap-2">
              <h3 className="text-sm font-semibold">解析字段</h3>
              <ParsedFields receipt={opened} />
            </section>
            {opened.rejectReason && <p className="text-sm">驳回原因:{opened.rejectReason}</p>}
            <ReceiptTrail receipt={openRead.data} loading={openRead.isPending} />
          </div>
        )}
      </SideDrawer>
    </PageFrame>
  );
}
