import { Button, Chip, Modal } from '@heroui/react';
import { useMutation, useQueryClient, type UseQueryResult } from '@tanstack/react-query';
import { Pencil, Trash2 } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import type { Reward, RewardType } from '@/api/catalogue/loyalty';
import { errorMessage } from '@/api/errors';
import {
  addRewardMutation,
  deleteRewardMutation,
  listRewardMutation,
  updateRewardMutation,
} from '@/api/queries/loyalty';
import { useConfirm } from '@/components/confirm';
import { DataTable } from '@/components/DataTable';
import type { DataColumn, RowAction } from '@/components/DataTable';
import { Select, TextInput } from '@/components/Field';
import { NoticeBar } from '@/components/NoticeBar';
import { useNotice, type Notify } from '@/components/notice';
import { ToggleSwitch } from '@/components/ToggleSwitch';
import { REWARD_TYPES, pointsOf, rewardTypeLabel } from './loyalty';

export interface RewardsTabProps {
  query: UseQueryResult<Reward[]>;
  canManage: boolean;
}

export function RewardsTab({ query, canManage }: RewardsTabProps): ReactElement {
  const client = useQueryClient();
  const confirm = useConfirm();
  const notice = useNotice();
  const adding = useMutation(addRewardMutation(client));
  const listing = useMutation(listRewardMutation(client));
  const deleting = useMutation(deleteRewardMutation(client));
  const [name, setName] = useState('');
  const [type, setType] = useState<RewardType>('coupon');
  const [cost, setCost] = useState('100');
  const [editing, setEditing] = useState<Reward | null>(null);

  const add = (): void => {
    notice.clear();
    const trimmed = name.trim();
    adding.mutate(
      { name: trimmed, type, costPoints: Math.max(1, pointsOf(cost, 1)) },
      {
        onSuccess: () => {
          setName('');
          notice.succeed(`已建标的 ${trimmed}`);
        },
        onError: notice.fail,
      },
    );
  };

  const setListed = (r: Reward, enabled: boolean): void => {
    notice.clear();
    listing.mutate(
      { id: r.id, enabled },
      {
        onSuccess: () => {
          notice.succeed(enabled ? `已上架 ${r.name}` : `已下架 ${r.name}`);
        },
        onError: notice.fail,
      },
    );
  };

  const remove = async (r: Reward): Promise<void> => {
    const ok = await confirm({
      title: '删除兑换标的',
      body: `删除后该标的从积分商城移除,不可再被兑换。确认删除 ${r.name}?`,
      tone: 'danger',
      confirmText: '删除',
    });
    if (ok === false) return;
    notice.clear();
    deleting.mutate(r.id, {
      onSuccess: () => {
        notice.succeed(`已删除标的 ${r.name}`);
      },
      onError: notice.fail,
    });
  };

  const columns: readonly DataColumn<Reward>[] = [
    { key: 'name', label: '标的名' },
    {
      key: 'type',
      label: '类型',
      render: (r) => (
        <Chip size="sm" variant="secondary">
          {rewardTypeLabel(r.type)}
        </Chip>
      ),
    },
    {
      key: 'costPoints',
      label: '积分价',
      align: 'end',
      render: (r) => (
        <Chip size="sm" color="accent" variant="soft">
          {r.costPoints} 分
        </Chip>
      ),
    },
    {
      key: 'enabled',
      label: '上下架',
      align: 'center',
      render: (r) => (
        <span className="inline-flex justify-center">
          <ToggleSwitch
            label={r.enabled ? '在架' : '下架'}
            ariaLabel={`${r.name} ${r.enabled ? '在架' : '下架'}`}
            title={r.enabled ? '在架(点击下架)' : '已下架(点击上架)'}
            isSelected={r.enabled}
            isDisabled={!canManage || listing.isPending}
            onChange={(next) => {
              setListed(r, next);
            }}
          />
        </span>
      ),
    },
  ];
  const actions: readonly RowAction<Reward>[] = canManage
    ? [
        { key: 'edit', label: '改价 / 改名', icon: <Pencil size={14} />, onAction: setEditing },
        {
          key: 'delete',
          label: '删除',
          icon: <Trash2 size={14} />,
          tone: 'danger',
          onAction: (r) => void remove(r),
        },
      ]
    : [];

  return (
    <div className="flex flex-col gap-3">
      <NoticeBar notice={notice} />
      <div className="flex flex-wrap items-end gap-2">
        <TextInput label="标的名" value={name} onChange={setName} />
        <Select
          label="类型"
          value={type}
          options={REWARD_TYPES}
          onChange={(v) => {
            setType(v as RewardType);
          }}
        />
        <TextInput type="number" min={1} label="积分价" value={cost} onChange={setCost} />
        <Button
          variant="primary"
          isPending={adding.isPending}
          isDisabled={!canManage || name.trim() === ''}
          onPress={add}
        >
          建标的
        </Button>
      </div>
      <DataTable
        label="兑换商城标的"
        compact
        columns={columns}
        rows={query.data ?? []}
        rowKey={(r) => r.id}
        rowActions={actions}
        loading={query.isPending}
        error={query.isError ? errorMessage(query.error) : null}
        onRetry={() => void query.refetch()}
        emptyTitle="还没有兑换标的"
        emptyHint="建一个兑换标的(券/余额/礼品卡/实物)上架到积分商城。"
      />
      <EditRewardDialog
        reward={editing}
        notify={notice}
        onClose={() => {
          setEditing(null);
        }}
      />
    </div>
  );
}

function EditRewardDialog({
  reward,
  notify,
  onClose,
}: {
  reward: Reward | null;
  notify: Notify;
  onClose: () => void;
}): ReactElement {
  return (
    <Modal.Backdrop
      isOpen={reward !== null}
      onOpenChange={(open) => {
        if (!open) onClose();
      }}
    >
      <Modal.Container placement="center" size="sm">
        <Modal.Dialog>
          {reward && (
            <EditRewardForm key={reward.id} reward={reward} notify={notify} onClose={onClose} />
          )}
        </Modal.Dialog>
      </Modal.Container>
    </Modal.Backdrop>
  );
}

function EditRewardForm({
  reward,
  notify,
  onClose,
}: {
  reward: Reward;
  notify: Notify;
  onClose: () => void;
}): ReactElement {
  const client = useQueryClient();
  const saving = useMutation(updateRewardMutation(client));
  const [name, setName] = useState(reward.name);
  const [cost, setCost] = useState(String(reward.costPoints));
  const save = (): void => {
    notify.clear();
    const trimmed = name.trim();
    saving.mutate(
      { id: reward.id, name: trimmed, costPoints: Math.max(1, pointsOf(cost, 1)) },
      {
        onSuccess: () => {
          notify.succeed(`已更新标的 ${trimmed}`);
        },
        onError: notify.fail,
      },
    );
    onClose();
  };
  return (
    <>
      <Modal.Header>
        <Modal.Heading>改价 / 改名 · {rewardTypeLabel(reward.type)}</Modal.Heading>
      </Modal.Header>
      <Modal.Body className="flex flex-col gap-3">
        <TextInput label="名称" value={name} onChange={setName} />
        <TextInput type="number" min={1} label="积分价" value={cost} onChange={setCost} />
      </Modal.Body>
      <Modal.Footer>
        <Button variant="tertiary" onPress={onClose}>
          取消
        </Button>
        <Button variant="primary" isDisabled={name.trim() === ''} onPress={save}>
          保存
        </Button>
      </Modal.Footer>
    </>
  );
}
