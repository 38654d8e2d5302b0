import { Button, Chip } from '@heroui/react';
import { useMutation, useQueryClient, type UseQueryResult } from '@tanstack/react-query';
import { Pencil, Trash2 } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import type { EarnAction } from '@/api/catalogue/loyalty';
import { errorMessage } from '@/api/errors';
import {
  deleteEarnActionMutation,
  putEarnActionMutation,
  toggleEarnActionMutation,
} from '@/api/queries/loyalty';
import { useConfirm } from '@/components/confirm';
import { DataTable } from '@/components/DataTable';
import type { DataColumn, RowAction } from '@/components/DataTable';
import { TextInput } from '@/components/Field';
import { NoticeBar } from '@/components/NoticeBar';
import { useNotice } from '@/components/notice';
import { ToggleSwitch } from '@/components/ToggleSwitch';
import { pointsOf } from './loyalty';

export interface EarnActionsTabProps {
  query: UseQueryResult<EarnAction[]>;
  canManage: boolean;
}

export function EarnActionsTab({ query, canManage }: EarnActionsTabProps): ReactElement {
  const client = useQueryClient();
  const confirm = useConfirm();
  const notice = useNotice();
  const putting = useMutation(putEarnActionMutation(client));
  const toggling = useMutation(toggleEarnActionMutation(client));
  const deleting = useMutation(deleteEarnActionMutation(client));
  const [key, setKey] = useState('scan');
  const [points, setPoints] = useState('10');

  const configure = (): void => {
    notice.clear();
    const action = key.trim();
    putting.mutate(
      { action, points: pointsOf(points, 0) },
      {
        onSuccess: () => {
          notice.succeed(`已配置动作 ${action}`);
        },
        onError: notice.fail,
      },
    );
  };

  const toggle = (a: EarnAction): void => {
    notice.clear();
    toggling.mutate(
      { action: a.action, enabled: !a.enabled },
      {
        onSuccess: () => {
          notice.succeed(a.enabled ? `已停用动作 ${a.action}` : `已启用动作 ${a.action}`);
        },
        onError: notice.fail,
      },
    );
  };

  const remove = async (a: EarnAction): Promise<void> => {
    const ok = await confirm({
      title: '删除赚分动作',
      body: `删除后该动作不再给消费者赚分。确认删除 ${a.action}?`,
      tone: 'danger',
      confirmText: '删除',
    });
    if (ok === false) return;
    notice.clear();
    deleting.mutate(a.action, {
      onSuccess: () => {
        notice.succeed(`已删除动作 ${a.action}`);
      },
      onError: notice.fail,
    });
  };

  const columns: readonly DataColumn<EarnAction>[] = [
    { key: 'action', label: '动作' },
    {
      key: 'points',
      label: '积分',
      align: 'end',
      render: (a) => (
        <Chip size="sm" color="accent" variant="soft">
          +{a.points} 分
        </Chip>
      ),
    },
    {
      key: 'enabled',
      label: '状态',
      align: 'center',
      render: (a) => (
        <span className="inline-flex justify-center">
          <ToggleSwitch
            label={a.enabled ? '启用' : '停用'}
            ariaLabel={`${a.action} ${a.enabled ? '启用' : '停用'}`}
            title={a.enabled ? '启用中(点击停用)' : '已停用(点击启用)'}
            isSelected={a.enabled}
            isDisabled={!canManage || toggling.isPending}
            onChange={() => {
              toggle(a);
            }}
          />
        </span>
      ),
    },
  ];
  const actions: readonly RowAction<EarnAction>[] = canManage
    ? [
        {
          key: 'edit',
          label: '改积分',
          icon: <Pencil size={14} />,
          onAction: (a) => {
            setKey(a.action);
            setPoints(String(a.points));
          },
        },
        {
          key: 'delete',
          label: '删除',
          icon: <Trash2 size={14} />,
          tone: 'danger',
          onAction: (a) => void remove(a),
        },
      ]
    : [];

  return (
    <div className="flex flex-col gap-3">
      <NoticeBar notice={notice} />
      <div className="flex flex-wrap items-end gap-2">
        <TextInput label="动作 key(如 scan/receipt/review)" value={key} onChange={setKey} />
        <TextInput type="number" min={0} label="积分" value={points} onChange={setPoints} />
        <Button
          variant="primary"
          isPending={putting.isPending}
          isDisabled={!canManage || key.trim() === ''}
          onPress={configure}
        >
          配置
        </Button>
      </div>
      <DataTable
        label="赚分动作"
        compact
        columns={columns}
        rows={query.data ?? []}
        rowKey={(a) => a.action}
        rowActions={actions}
        loading={query.isPending}
        error={query.isError ? errorMessage(query.error) : null}
        onRetry={() => void query.refetch()}
        emptyTitle="还没有赚分动作"
        emptyHint="配置一个动作(如扫码/晒单/评价)给消费者赚分。"
      />
    </div>
  );
}
