import { Button, Chip, Dropdown } from '@heroui/react';
import type { Key } from '@heroui/react';
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { Check, EllipsisVertical, HandCoins, RefreshCw, UserRound, X } from 'lucide-react';
import { useId, useState } from 'react';
import type { ReactElement } from 'react';
import type { Commission, Promoter } from '@/api/catalogue/loyalty';
import { errorMessage } from '@/api/errors';
import {
  addPromoterMutation,
  deletePromoterMutation,
  getPromoterSummaryQuery,
  issuePromoterCodeMutation,
  listCommissionsQuery,
  listPromotersQuery,
  setCommissionMutation,
  updatePromoterMutation,
} from '@/api/queries/loyalty';
import { useScopeContext } from '@/auth/scopes';
import { useConfirm } from '@/components/confirm';
import { CopySnippet } from '@/components/CopySnippet';
import { DataTable } from '@/components/DataTable';
import type { DataColumn, RowAction } from '@/components/DataTable';
import { TextInput } from '@/components/Field';
import { formatNumber } from '@/components/format';
import { NoticeBar } from '@/components/NoticeBar';
import { useNotice, type Notify } from '@/components/notice';
import { PageFrame } from '@/components/PageFrame';
import { SectionCard } from '@/components/SectionCard';
import { StatusChip } from '@/components/StatusChip';
import { StatePanel } from '@/components/StatePanel';
import { StatTile } from '@/components/StatTile';
import {
  STEP_LABELS,
  commissionStatus,
  settledText,
  settlementSteps,
  summaryFigures,
  type Settlement,
} from './commissions';

export const PROMOTERS_DESCRIPTION =
  '注册导购 → 发专属码 → 带单记佣 → 佣金结算(核准/支付/驳回)。I 域 M11。';

export function PromotersPage(): ReactElement {
  const notice = useNotice();
  const canManage = useScopeContext().has('quilora:campaign:manage');
  const promoters = useQuery(listPromotersQuery());
  const commissions = useQuery(listCommissionsQuery());
  const [selected, setSelected] = useState<string | null>(null);

  const failure = promoters.error ?? commissions.error;
  const body =
    promoters.isPending || commissions.isPending ? (
      failure ? null : (
        <StatePanel state="loading" loadingLabel="加载导购…" />
      )
    ) : (
      <>
        <div className="grid gap-4 xl:grid-cols-[minmax(0,5fr)_minmax(0,7fr)]">
          <PromoterListCard
            promoters={promoters.data ?? []}
            selected={selected}
            onSelect={setSelected}
            canManage={canManage}
            notify={notice}
          />
          <SummaryCard
            promoter={(promoters.data ?? []).find((p) => p.id === selected)}
            hasPromoters={(promoters.data ?? []).length > 0}
            canManage={canManage}
            notify={notice}
          />
        </div>
        <CommissionsCard
          commissions={commissions.data ?? []}
          refreshing={commissions.isFetching}
          onRefresh={() => void commissions.refetch()}
          canManage={canManage}
          notify={notice}
        />
      </>
    );
  return (
    <PageFrame title="渠道导购" description={PROMOTERS_DESCRIPTION}>
      <NoticeBar
        error={notice.error ?? (failure ? errorMessage(failure) : null)}
        success={notice.success}
        onClose={notice.clear}
      />
      {body}
    </PageFrame>
  );
}

function PromoterListCard({
  promoters,
  selected,
  onSelect,
  canManage,
  notify,
}: {
  promoters: readonly Promoter[];
  selected: string | null;
  onSelect: (id: string | null) => void;
  canManage: boolean;
  notify: Notify;
}): ReactElement {
  const client = useQueryClient();
  const confirm = useConfirm();
  const adding = useMutation(addPromoterMutation(client));
  const updating = useMutation(updatePromoterMutation(client));
  const deleting = useMutation(deletePromoterMutation(client));
  const [name, setName] = useState('');

  const register = (): void => {
    const trimmed = name.trim();
    if (trimmed === '' || !canManage) return;
    notify.clear();
    adding.mutate(trimmed, {
      onSuccess: () => {
        setName('');
        notify.succeed(`已注册导购「${trimmed}」`);
      },
      onError: notify.fail,
    });
  };

  const toggle = async (p: Promoter): Promise<void> => {
    const disabling = p.status === 'active';
    if (disabling) {
      const ok = await confirm({
        title: '停用导购?',
        body: `导购 ${p.name} 停用后将无法再带单与发专属码,可随时重新启用。`,
        tone: 'danger',
        confirmText: '停用',
      });
      if (ok === false) return;
    }
    notify.clear();
    updating.mutate(
      { id: p.id, status: disabling ? 'disabled' : 'active' },
      {
        onSuccess: () => {
          notify.succeed(disabling ? '已停用' : '已启用');
        },
        onError: notify.fail,
      },
    );
  };

  const remove = async (p: Promoter): Promise<void> => {
    const ok = await confirm({
      title: '删除导购?',
      body: `导购 ${p.name} 将被删除,其历史带单与佣金记录仍保留。此操作不可撤销。`,
      tone: 'danger',
      confirmText: '删除',
    });
    if (ok === false) return;
    notify.clear();
    deleting.mutate(p.id, {
      onSuccess: () => {
        if (selected === p.id) onSelect(null);
        notify.succeed('已删除');
      },
      onError: notify.fail,
    });
  };

  return (
    <SectionCard title={`导购(${String(promoters.length)})`} icon={<UserRound size={18} />} accent>
      <div className="flex items-end gap-2">
        <TextInput
          className="flex flex-1 flex-col gap-1"
          label="导购名"
          value={name}
          onChange={setName}
          onEnter={register}
        />
        <Button
          variant="primary"
          isPending={adding.isPending}
          isDisabled={!canManage || name.trim() === ''}
          onPress={register}
        >
          注册
        </Button>
      </div>
      {promoters.length === 0 ? (
        <StatePanel state="empty" title="还没有导购" hint="注册第一个导购,给他发专属码开始带单。" />
      ) : (
        <div
          role="radiogroup"
          aria-label="导购列表"
          className="flex max-h-[320px] flex-col gap-1 overflow-auto"
        >
          {promoters.map((p) => (
            <PromoterRow
              key={p.id}
              promoter={p}
              checked={p.id === selected}
              canManage={canManage}
              onSelect={() => {
                onSelect(p.id);
              }}
              onToggle={() => void toggle(p)}
              onDelete={() => void remove(p)}
            />
          ))}
        </div>
      )}
    </SectionCard>
  );
}

function PromoterRow({
  promoter,
  checked,
  canManage,
  onSelect,
  onToggle,
  onDelete,
}: {
  promoter: Promoter;
  checked: boolean;
  canManage: boolean;
  onSelect: () => void;
  onToggle: () => void;
  onDelete: () => void;
}): ReactElement {
  const menuName = useId();
  const active = promoter.status === 'active';
  return (
    <div
      className={`flex items-center gap-2 rounded-lg border px-2 py-1 ${
        checked ? 'border-accent bg-accent-soft' : 'border-border'
      }`}
    >
      <button
        type="button"
        role="radio"
        aria-checked={checked}
        className="flex flex-1 flex-col items-start text-left"
        onClick={onSelect}
      >
        <span className="text-sm font-medium">{promoter.name}</span>
        <span className="font-mono text-xs text-muted">{promoter.id}</span>
      </button>
      <Chip size="sm" color={active ? 'success' : 'default'}>
        {active ? '启用' : '停用'}
      </Chip>
      {canManage && (
        <Dropdown>
          <span id={menuName} hidden>
            导购操作菜单
          </span>
          <Dropdown.Trigger
            aria-label="导购操作"
            className="button button--ghost button--sm button--icon-only inline-flex items-center justify-center"
          >
            <EllipsisVertical size={16} aria-hidden="true" />
          </Dropdown.Trigger>
          <Dropdown.Popover placement="bottom end">
            <Dropdown.Menu
              aria-labelledby={menuName}
              onAction={(key: Key) => {
                if (key === 'toggle') onToggle();
                else onDelete();
              }}
            >
              <Dropdown.Item id="toggle" textValue={active ? '停用' : '启用'}>
                {active ? '停用' : '启用'}
              </Dropdown.Item>
              <Dropdown.Item id="delete" textValue="删除" className="text-danger">
                删除
              </Dropdown.Item>
            </Dropdown.Menu>
          </Dropdown.Popover>
        </Dropdown>
      )}
    </div>
  );
}

function SummaryCard({
  promoter,
  hasPromoters,
  canManage,
  notify,
}: {
  promoter: Promoter | undefined;
  hasPromoters: boolean;
  canManage: boolean;
  notify: Notify;
}): ReactElement {
  return (
    <SectionCard
      title={promoter ? `${promoter.name} · 带单与佣金汇总` : '导购汇总'}
      icon={<HandCoins size={18} />}
    >
      {!hasPromoters ? (
        <StatePanel
          state="empty"
          title="先注册一个导购"
          hint="注册导购后,这里显示其带单与佣金汇总,下方表格集中处理全部佣金结算。"
        />
      ) : !promoter ? (
        <StatePanel
          state="empty"
          title="选择左侧导购查看汇总"
          hint="点击左侧任一导购,查看其总佣金/待结算/已核准/已支付/已驳回,并可发专属码。"
        />
      ) : (
        <PromoterSummary
          key={promoter.id}
          promoter={promoter}
          canManage={canManage}
          notify={notify}
        />
      )}
    </SectionCard>
  );
}

function PromoterSummary({
  promoter,
  canManage,
  notify,
}: {
  promoter: Promoter;
  canManage: boolean;
  notify: Notify;
}): ReactElement {
  const client = useQueryClient();
  const summary = useQuery(getPromoterSummaryQuery(promoter.id));
  const issuing = useMutation(issuePromoterCodeMutation(client));
  const [code, setCode] = useState<string | null>(null);
  const f = summaryFigures(summary.data);
  const issue = (): void => {
    notify.clear();
    issuing.mutate(promoter.id, {
      onSuccess: (answer) => {
        setCode(answer.code);
      },
      onError: notify.fail,
    });
  };
  return (
    <div className="flex flex-col gap-3">
      {summary.isError && <NoticeBar error={errorMessage(summary.error)} />}
      <div className="grid grid-cols-2 gap-3 md:grid-cols-5">
        <StatTile label="总佣金" tone="primary" value={formatNumber(f.total)} />
        <StatTile label="待结算" value={formatNumber(f.pending)} />
        <StatTile label="已核准" tone="primary" value={formatNumber(f.approved)} />
        <StatTile label="已支付" tone="success" value={formatNumber(f.paid)} />
        <StatTile label="已驳回" tone="danger" value={formatNumber(f.rejected)} />
      </div>
      <div className="flex flex-wrap items-center gap-2">
        <Button
          variant="secondary"
          isPending={issuing.isPending}
          isDisabled={!canManage}
          onPress={issue}
        >
          发专属码
        </Button>
        {code !== null && <CopySnippet value={code} bordered />}
      </div>
    </div>
  );
}

function CommissionsCard({
  commissions,
  refreshing,
  onRefresh,
  canManage,
  notify,
}: {
  commissions: readonly Commission[];
  refreshing: boolean;
  onRefresh: () => void;
  canManage: boolean;
  notify: Notify;
}): ReactElement {
  const client = useQueryClient();
  const confirm = useConfirm();
  const setting = useMutation(setCommissionMutation(client));

  const settle = async (c: Commission, status: Settlement): Promise<void> => {
    if (status === 'rejected') {
      const ok = await confirm({
        title: '驳回佣金?',
        body: `订单 ${c.orderRef} 的佣金 ${String(c.amount)} 将被驳回,不再结算。`,
        tone: 'danger',
        confirmText: '驳回',
      });
      if (ok === false) return;
    }
    notify.clear();
    setting.mutate(
      { id: c.id, status },
      {
        onSuccess: () => {
          notify.succeed(settledText(status));
        },
        onError: notify.fail,
      },
    );
  };

  const columns: readonly DataColumn<Commission>[] = [
    { key: 'orderRef', label: '订单' },
    { key: 'amount', label: '金额', align: 'end', render: (c) => formatNumber(c.amount) },
    {
      key: 'status',
      label: '状态',
      render: (c) => <StatusChip status={commissionStatus(c.status)} />,
    },
  ];
  const step = (status: Settlement): RowAction<Commission> => ({
    key: status,
    label: STEP_LABELS[status],
    icon: status === 'rejected' ? <X size={14} /> : <Check size={14} />,
    tone: status === 'rejected' ? 'danger' : 'default',
    isShown: (c) => settlementSteps(c.status).includes(status),
    onAction: (c) => void settle(c, status),
  });
  const actions = canManage ? [step('approved'), step('paid'), step('rejected')] : [];

  return (
    <SectionCard
      title={`佣金结算(${String(commissions.length)})`}
      icon={<HandCoins size={18} />}
      actions={
        <Button size="sm" variant="tertiary" isDisabled={refreshing} onPress={onRefresh}>
          <RefreshCw size={14} aria-hidden="true" /> 刷新
        </Button>
      }
    >
      <DataTable
        label="佣金结算"
        compact
        columns={columns}
        rows={commissions}
        rowKey={(c) => c.id}
        rowActions={actions}
        emptyTitle="暂无佣金记录"
        emptyHint="导购带单成交后,佣金记录会出现在这里待结算。"
      />
    </SectionCard>
  );
}
