import { Button, Chip } from '@heroui/react';
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { Ban, BarChart3, RefreshCw, Send, Ticket, X } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import type { RoundTripCode } from '@/api/catalogue/loyalty';
import { errorMessage } from '@/api/errors';
import {
  issueRoundTripMutation,
  listRoundTripCodesQuery,
  voidRoundTripMutation,
} from '@/api/queries/loyalty';
import { useScopeContext } from '@/auth/scopes';
import { useConfirm } from '@/components/confirm';
import { CopySnippet } from '@/components/CopySnippet';
import { DataTable } from '@/components/DataTable';
import type { DataColumn, RowAction } from '@/components/DataTable';
import { Select, TextInput } from '@/components/Field';
import { formatDateTime } from '@/components/format';
import { MiniBarChart } from '@/components/MiniBarChart';
import { NoticeBar } from '@/components/NoticeBar';
import { useNotice } from '@/components/notice';
import { PageFrame } from '@/components/PageFrame';
import { pageRows } from '@/components/pager';
import { SectionCard } from '@/components/SectionCard';
import { StatusChip } from '@/components/StatusChip';
import { StatTile } from '@/components/StatTile';
import {
  INITIAL_SORT,
  PAGE_SIZE,
  canIssue,
  clampPage,
  faceValue,
  lastSevenDays,
  orderText,
  overview,
  sortCodes,
  statusMeta,
  type CodeSort,
  type DiscountKind,
  type SortColumn,
} from './codes';

export const ROUND_TRIP_DESCRIPTION =
  '签发折扣码(可绑画像)→ 推店 → 消费者复购核销回写 + 复购回灌。L/07 接缝。';

const KINDS = [
  { value: 'percent', label: '百分比折扣(%)' },
  { value: 'fixed', label: '固定减额(货币)' },
];

const COLUMNS: readonly DataColumn<RoundTripCode>[] = [
  { key: 'code', label: '码', render: (c) => <CopySnippet value={c.code} /> },
  {
    key: 'value',
    label: '面额',
    render: (c) => (
      <Chip size="sm" variant="secondary">
        {c.value ?? '—'}
      </Chip>
    ),
  },
  {
    key: 'status',
    label: '状态',
    render: (c) => <StatusChip status={statusMeta(c.status)} />,
  },
  { key: 'orderRef', label: '核销订单/金额', render: orderText },
  {
    key: 'issuedAt',
    label: '发码时间',
    allowsSorting: true,
    render: (c) => formatDateTime(c.issuedAt),
  },
  {
    key: 'redeemedAt',
    label: '核销时间',
    allowsSorting: true,
    render: (c) => formatDateTime(c.redeemedAt),
  },
];

export function RoundTripPage(): ReactElement {
  const client = useQueryClient();
  const confirm = useConfirm();
  const canManage = useScopeContext().has('quilora:campaign:manage');
  const issueNotice = useNotice();
  const [typed, setTyped] = useState('');
  const [filter, setFilter] = useState('');
  const [sort, setSort] = useState<CodeSort>(INITIAL_SORT);
  const [page, setPage] = useState(1);
  const codes = useQuery(listRoundTripCodesQuery(filter));
  const voiding = useMutation(voidRoundTripMutation(client));

  const all = codes.data ?? [];
  const figures = overview(all);
  const bars = lastSevenDays(all, new Date());
  const sorted = sortCodes(all, sort);
  const current = clampPage(page, sorted.length);

  const applyFilter = (value: string): void => {
    setFilter(value.trim());
    setPage(1);
  };

  const voidCode = async (code: RoundTripCode): Promise<void> => {
    const ok = await confirm({
      title: '作废折扣码',
      body: `作废后该折扣码不可再被核销。确认作废 ${code.code}?`,
      tone: 'danger',
      confirmText: '作废',
    });
    if (ok === false) return;
    issueNotice.clear();
    voiding.mutate(code.id, {
      onSuccess: () => {
        issueNotice.succeed(`已作废 ${code.code}`);
      },
      onError: issueNotice.fail,
    });
  };

  const actions: readonly RowAction<RoundTripCode>[] = canManage
    ? [
        {
          key: 'void',
          label: '作废',
          icon: <Ban size={14} />,
          tone: 'danger',
          isShown: (c) => c.status === 'issued',
          onAction: (c) => void voidCode(c),
        },
      ]
    : [];

  return (
    <PageFrame title="复购折扣码" description={ROUND_TRIP_DESCRIPTION}>
      <NoticeBar error={codes.isError ? errorMessage(codes.error) : null} />
      <div className="grid gap-4 xl:grid-cols-2">
        <SectionCard title="核销概览" icon={<BarChart3 size={18} />}>
          <div className="grid grid-cols-2 gap-3 md:grid-cols-4">
            <StatTile label="已签发" value={figures.all} />
            <StatTile label="已核销(复购)" value={figures.redeemed} tone="success" />
            <StatTile
              label="核销率"
              value={`${String(figures.rate)}%`}
              tone="primary"
              hint={`${String(figures.redeemed)}/${String(figures.all)}`}
            />
            <StatTile
              label="已过期"
              value={figures.expired}
              tone={figures.expired > 0 ? 'danger' : 'default'}
            />
          </div>
          <div className="flex flex-col gap-1">
            <h3 className="text-sm font-semibold">近 7 日核销趋势</h3>
            <MiniBarChart
              label="近 7 日核销趋势"
              data={bars.some((b) => b.value > 0) ? bars : []}
              showLabels
              emptyHint="暂无核销记录"
            />
          </div>
        </SectionCard>
        <IssueCard notice={issueNotice} canManage={canManage} />
      </div>
      <SectionCard
        title={`折扣码(${String(figures.all)} · 已核销 ${String(figures.redeemed)})`}
        icon={<Ticket size={18} />}
        actions={
          <Button
            size="sm"
            variant="tertiary"
            isDisabled={codes.isFetching}
            onPress={() => void codes.refetch()}
          >
            <RefreshCw size={14} aria-hidden="true" /> 刷新
          </Button>
        }
      >
        <DataTable
          label="折扣码"
          columns={COLUMNS}
          rows={pageRows(sorted, current, PAGE_SIZE)}
          rowKey={(c) => c.id}
          rowActions={actions}
          loading={codes.isPending}
          emptyTitle="暂无折扣码"
          emptyHint="用左侧表单签发第一张复购折扣码并推店。"
          sortDescriptor={sort}
          onSortChange={(next) => {
            setSort({ column: String(next.column) as SortColumn, direction: next.direction });
            setPage(1);
          }}
          page={current}
          pageCount={Math.max(1, Math.ceil(sorted.length / PAGE_SIZE))}
          onPageChange={setPage}
          topContent={
            <div className="flex items-end gap-2">
              <TextInput
                className="flex flex-1 flex-col gap-1"
                label="按 profileId 过滤"
                value={typed}
                onChange={(v) => {
                  setTyped(v);
                  if (v === '') applyFilter('');
                }}
                onEnter={() => {
                  applyFilter(typed);
                }}
              />
              {typed !== '' && (
                <Button
                  variant="ghost"
                  isIconOnly
                  aria-label="清除过滤"
                  onPress={() => {
                    setTyped('');
                    applyFilter('');
                  }}
                >
                  <X size={14} aria-hidden="true" />
                </Button>
              )}
              <Button
                variant="secondary"
                onPress={() => {
                  applyFilter(typed);
                }}
              >
                筛选
              </Button>
            </div>
          }
        />
      </SectionCard>
    </PageFrame>
  );
}

function IssueCard({
  notice,
  canManage,
}: {
  notice: ReturnType<typeof useNotice>;
  canManage: boolean;
}): ReactElement {
  const client = useQueryClient();
  const issuing = useMutation(issueRoundTripMutation(client));
  const [kind, setKind] = useState<DiscountKind>('percent');
  const [value, setValue] = useState('10');
  const [profile, setProfile] = useState('');
  const [days, setDays] = useState('30');
  const ready = canIssue(value);
  const face = ready ? faceValue(kind, Number(value)) : '—';

  const issue = (): void => {
    notice.clear();
    const expires = Number(days);
    issuing.mutate(
      {
        value: faceValue(kind, Number(value)),
        profileId: profile.trim() === '' ? undefined : profile.trim(),
        expiresDays: Number.isFinite(expires) && expires > 0 ? expires : undefined,
      },
      {
        onSuccess: (answer) => {
          notice.succeed(`已签发 ${answer.code}${answer.pushedToStore === true ? '(已推店)' : ''}`);
        },
        onError: notice.fail,
      },
    );
  };

  return (
    <SectionCard title="签发折扣码" icon={<Send size={18} />} accent>
      <NoticeBar notice={notice} />
      <div className="grid gap-3 md:grid-cols-2">
        <Select
          label="折扣类型"
          value={kind}
          options={KINDS}
          onChange={(v) => {
            setKind(v as DiscountKind);
          }}
        />
        <div className="flex items-end gap-2">
          <TextInput
            className="flex flex-1 flex-col gap-1"
            type="number"
            min={0}
            label={
              <>
                <span aria-hidden="true">{kind === 'percent' ? '折扣力度' : '减额数值'}</span>
                <span className="sr-only">面额数值</span>
              </>
            }
            value={value}
            onChange={setValue}
          />
          <span className="pb-2 text-sm text-muted" aria-hidden="true">
            {kind === 'percent' ? '%' : '货币'}
          </span>
        </div>
      </div>
      <p className="text-sm">将签发面额:{face}</p>
      <div className="grid gap-3 md:grid-cols-2">
        <TextInput label="绑定画像 profileId(可选)" value={profile} onChange={setProfile} />
        <TextInput type="number" min={0} label="有效天数" value={days} onChange={setDays} />
      </div>
      <Button
        variant="primary"
        className="self-start"
        isPending={issuing.isPending}
        isDisabled={!ready || !canManage}
        onPress={issue}
      >
        签发并推店
      </Button>
    </SectionCard>
  );
}
