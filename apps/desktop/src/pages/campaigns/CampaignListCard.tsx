import { Button, Chip } from '@heroui/react';
import { useMutation, useQueryClient } from '@tanstack/react-query';
import { Copy, Flag, ListChecks, Pencil, Trash2, Users } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import type { Campaign } from '@/api/catalogue/campaigns';
import type { Segment } from '@/api/catalogue/profiles';
import {
  campaignStepMutation,
  createCampaignMutation,
  type CampaignStep,
} from '@/api/queries/campaigns';
import { useConfirm } from '@/components/confirm';
import { DataTable } from '@/components/DataTable';
import type { DataColumn, RowAction } from '@/components/DataTable';
import type { Notify } from '@/components/notice';
import { SectionCard } from '@/components/SectionCard';
import { StatusChip } from '@/components/StatusChip';
import { StatTile } from '@/components/StatTile';
import {
  MAIN_LABELS,
  campaignCounts,
  copyOf,
  mainAction,
  rowActions,
  type CampaignRights,
  type RowActionKey,
} from './actions';
import { EditCampaignDrawer } from './EditCampaignDrawer';
import { statusMeta, typeLabel } from './labels';
import { RedemptionsDialog } from './RedemptionsDialog';
import { rewardSummary } from './reward';

export interface CampaignListCardProps {
  campaigns: readonly Campaign[];
  loading: boolean;
  error: string | null;
  onRetry: () => void;
  segments: readonly Segment[];
  rights: CampaignRights;
  notify: Notify;
}

const STEP_DONE: Record<Exclude<CampaignStep, 'activate'>, string> = {
  approve: '已审批通过并上线',
  paused: '活动已暂停',
  ended: '活动已结束',
  delete: '草稿已删除',
};

export function CampaignListCard(props: CampaignListCardProps): ReactElement {
  const { campaigns, rights, notify } = props;
  const client = useQueryClient();
  const confirm = useConfirm();
  const stepping = useMutation(campaignStepMutation(client));
  const copying = useMutation(createCampaignMutation(client));
  const [editing, setEditing] = useState<Campaign | null>(null);
  const [details, setDetails] = useState<Campaign | null>(null);
  const counts = campaignCounts(campaigns);

  const step = (campaign: Campaign, next: CampaignStep): void => {
    notify.clear();
    stepping.mutate(
      { id: campaign.id, step: next },
      {
        onSuccess: (answer) => {
          if (next === 'activate') {
            notify.succeed(
              answer.pendingApproval === true ? '已提交审批,待审批后上线' : '活动已上线',
            );
          } else {
            notify.succeed(STEP_DONE[next]);
          }
        },
        onError: notify.fail,
      },
    );
  };

  const end = async (campaign: Campaign): Promise<void> => {
    const ok = await confirm({
      title: '结束活动?',
      body: `「${campaign.name}」结束后将停止发奖,且不可恢复。`,
      tone: 'danger',
      confirmText: '结束',
    });
    if (ok !== false) step(campaign, 'ended');
  };

  const remove = async (campaign: Campaign): Promise<void> => {
    const ok = await confirm({
      title: '删除草稿?',
      body: `「${campaign.name}」删除后不可恢复。`,
      tone: 'danger',
      confirmText: '删除',
    });
    if (ok !== false) step(campaign, 'delete');
  };

  const copy = (campaign: Campaign): void => {
    notify.clear();
    copying.mutate(copyOf(campaign), {
      onSuccess: () => {
        notify.succeed('已复制为草稿');
      },
      onError: notify.fail,
    });
  };

  const offered = (key: RowActionKey) => (c: Campaign) =>
    rowActions(c.status, rights).includes(key);
  const actions: readonly RowAction<Campaign>[] = [
    {
      key: 'edit',
      label: '编辑',
      icon: <Pencil size={14} />,
      isShown: offered('edit'),
      onAction: setEditing,
    },
    {
      key: 'copy',
      label: '复制为草稿',
      icon: <Copy size={14} />,
      isShown: offered('copy'),
      onAction: copy,
    },
    {
      key: 'details',
      label: '参与/核销明细',
      icon: <Users size={14} />,
      onAction: setDetails,
    },
    {
      key: 'end',
      label: '结束',
      icon: <Flag size={14} />,
      tone: 'danger',
      isShown: offered('end'),
      onAction: (c) => void end(c),
    },
    {
      key: 'delete',
      label: '删除',
      icon: <Trash2 size={14} />,
      tone: 'danger',
      isShown: offered('delete'),
      onAction: (c) => void remove(c),
    },
  ];

  const columns: readonly DataColumn<Campaign>[] = [
    { key: 'name', label: '名称' },
    {
      key: 'type',
      label: '类型',
      render: (c) => (
        <Chip size="sm" variant="secondary">
          {typeLabel(c.type)}
        </Chip>
      ),
    },
    {
      key: 'status',
      label: '状态',
      render: (c) => <StatusChip status={statusMeta(c.status)} />,
    },
    { key: 'reward', label: '奖励摘要', render: (c) => rewardSummary(c.reward) },
    {
      key: 'main',
      label: <span className="sr-only">主操作</span>,
      align: 'end',
      render: (c) => {
        const main = mainAction(c.status, rights);
        if (main === null) return '—';
        return (
          <Button
            size="sm"
            variant={main === 'pause' ? 'tertiary' : 'primary'}
            isDisabled={stepping.isPending}
            onPress={() => {
              step(c, main === 'pause' ? 'paused' : main);
            }}
          >
            {MAIN_LABELS[main]}
          </Button>
        );
      },
    },
  ];

  return (
    <SectionCard title="活动列表" icon={<ListChecks size={18} />}>
      <div className="grid grid-cols-2 gap-3 md:grid-cols-4">
        <StatTile label="草稿" value={counts.draft} />
        <StatTile label="进行中" value={counts.active} tone="success" />
        <StatTile
          label="待审批"
          value={counts.pending}
          tone={counts.pending > 0 ? 'primary' : 'default'}
        />
        <StatTile label="已结束" value={counts.ended} />
      </div>
      <DataTable
        label="营销活动列表"
        compact
        columns={columns}
        rows={campaigns}
        rowKey={(c) => c.id}
        rowActions={actions}
        loading={props.loading}
        error={props.error}
        onRetry={props.onRetry}
        emptyTitle="暂无活动"
        emptyHint="用左侧手动创建或玩法库一键建第一个活动。"
      />
      <EditCampaignDrawer
        campaign={editing}
        segments={props.segments}
        notify={notify}
        onClose={() => {
          setEditing(null);
        }}
      />
      <RedemptionsDialog
        campaign={details}
        notify={notify}
        onClose={() => {
          setDetails(null);
        }}
      />
    </SectionCard>
  );
}
