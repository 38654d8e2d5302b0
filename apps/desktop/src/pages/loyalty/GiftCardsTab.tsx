import { Button, Chip } from '@heroui/react';
import { useMutation } from '@tanstack/react-query';
import { Ban, Truck } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import type { GiftCardIssue } from '@/api/catalogue/loyalty';
import {
  deliverGiftCardMutation,
  issueGiftCardMutation,
  issueGiftCardsMutation,
  lookUpGiftCardMutation,
  voidGiftCardMutation,
} from '@/api/queries/loyalty';
import { useConfirm } from '@/components/confirm';
import { CopySnippet } from '@/components/CopySnippet';
import { DataTable } from '@/components/DataTable';
import type { DataColumn, RowAction } from '@/components/DataTable';
import { TextInput } from '@/components/Field';
import { NoticeBar } from '@/components/NoticeBar';
import { useNotice } from '@/components/notice';
import { addCard, cardStatusColor, pointsOf, voidedRow, type CardRow } from './loyalty';

const COLUMNS: readonly DataColumn<CardRow>[] = [
  {
    key: 'code',
    label: '卡号',
    render: (c) => <span className="font-mono text-xs">{c.code}</span>,
  },
  {
    key: 'balance',
    label: '余额',
    align: 'end',
    render: (c) =>
      typeof c.balance === 'number' ? (
        <Chip size="sm" variant="soft">
          {c.balance} 分
        </Chip>
      ) : (
        '—'
      ),
  },
  {
    key: 'status',
    label: '状态',
    render: (c) =>
      c.status ? (
        <Chip size="sm" color={cardStatusColor(c.status)}>
          {c.status}
        </Chip>
      ) : (
        '—'
      ),
  },
  { key: 'source', label: '来源' },
];

export function GiftCardsTab({ canManage }: { canManage: boolean }): ReactElement {
  const confirm = useConfirm();
  const notice = useNotice();
  const issuing = useMutation(issueGiftCardMutation());
  const batching = useMutation(issueGiftCardsMutation());
  const looking = useMutation(lookUpGiftCardMutation());
  const voiding = useMutation(voidGiftCardMutation());
  const delivering = useMutation(deliverGiftCardMutation());
  const [balance, setBalance] = useState('5000');
  const [currency, setCurrency] = useState('');
  const [owner, setOwner] = useState('');
  const [count, setCount] = useState('10');
  const [lookup, setLookup] = useState('');
  const [batchCodes, setBatchCodes] = useState<string[]>([]);
  const [rows, setRows] = useState<CardRow[]>([]);

  const issueFields = (): GiftCardIssue => ({
    balance: Math.max(1, pointsOf(balance, 1)),
    currency: currency.trim() === '' ? undefined : currency.trim(),
    ownerProfile: owner.trim() === '' ? undefined : owner.trim(),
  });

  const issue = (): void => {
    notice.clear();
    issuing.mutate(issueFields(), {
      onSuccess: (card) => {
        setRows((r) => addCard(r, card, '发卡'));
        notice.succeed(`已发卡:${card.code}`);
      },
      onError: notice.fail,
    });
  };

  const issueBatch = (): void => {
    notice.clear();
    const fields = issueFields();
    batching.mutate(
      { ...fields, count: Math.max(1, pointsOf(count, 1)) },
      {
        onSuccess: (answer) => {
          setBatchCodes(answer.codes);
          setRows((r) =>
            answer.codes.reduce(
              (acc, code) =>
                addCard(
                  acc,
                  { code, balance: fields.balance, currency: fields.currency, status: 'active' },
                  '批量',
                ),
              r,
            ),
          );
          notice.succeed(`已发 ${String(answer.issued)} 张`);
        },
        onError: notice.fail,
      },
    );
  };

  const find = (): void => {
    notice.clear();
    looking.mutate(lookup.trim(), {
      onSuccess: (card) => {
        setRows((r) => addCard(r, card, '查询'));
      },
      onError: notice.fail,
    });
  };

  const deliver = (row: CardRow): void => {
    notice.clear();
    delivering.mutate(row.code, {
      onSuccess: () => {
        notice.succeed(`已送达 ${row.code}`);
      },
      onError: notice.fail,
    });
  };

  const voidCard = async (row: CardRow): Promise<void> => {
    const ok = await confirm({
      title: '作废礼品卡',
      body: `作废后该卡余额清零、不可再使用,且不可恢复。确认作废 ${row.code}?`,
      tone: 'danger',
      confirmText: '作废',
    });
    if (ok === false) return;
    notice.clear();
    voiding.mutate(row.code, {
      onSuccess: (answer) => {
        setRows((r) => r.map((x) => (x.code === row.code ? voidedRow(x, answer) : x)));
        notice.succeed(`已作废 ${row.code}`);
      },
      onError: notice.fail,
    });
  };

  const actions: readonly RowAction<CardRow>[] = canManage
    ? [
        { key: 'deliver', label: '送达', icon: <Truck size={14} />, onAction: deliver },
        {
          key: 'void',
          label: '作废',
          icon: <Ban size={14} />,
          tone: 'danger',
          onAction: (r) => void voidCard(r),
        },
      ]
    : [];

  return (
    <div className="flex flex-col gap-3">
      <NoticeBar notice={notice} />
      <div className="flex flex-wrap items-end gap-2">
        <TextInput type="number" min={1} label="面额(分)" value={balance} onChange={setBalance} />
        <TextInput
          label="币种(可选)"
          placeholder="如 USD"
          value={currency}
          onChange={setCurrency}
        />
        <TextInput label="绑定 owner profileId(可选)" value={owner} onChange={setOwner} />
        <Button
          variant="primary"
          isPending={issuing.isPending}
          isDisabled={!canManage}
          onPress={issue}
        >
          发卡
        </Button>
      </div>
      <div className="flex flex-wrap items-end gap-2">
        <TextInput
          type="number"
          min={1}
          label="批量数量"
          description="复用上方 面额 / 币种 / owner"
          value={count}
          onChange={setCount}
        />
        <Button
          variant="secondary"
          isPending={batching.isPending}
          isDisabled={!canManage}
          onPress={issueBatch}
        >
          批量发卡
        </Button>
      </div>
      {batchCodes.length > 0 && (
        <div className="flex flex-col gap-1">
          <h4 className="text-sm font-semibold">本批卡号(可复制)</h4>
          <div className="flex flex-wrap gap-2">
            {batchCodes.map((c) => (
              <CopySnippet key={c} value={c} bordered />
            ))}
          </div>
        </div>
      )}
      <div className="flex flex-wrap items-end gap-2">
        <TextInput label="按卡号查" value={lookup} onChange={setLookup} onEnter={find} />
        <Button
          variant="secondary"
          isPending={looking.isPending}
          isDisabled={lookup.trim() === ''}
          onPress={find}
        >
          查询
        </Button>
      </div>
      <DataTable
        label="礼品卡记录"
        compact
        columns={COLUMNS}
        rows={rows}
        rowKey={(r) => r.code}
        rowActions={actions}
        emptyTitle="还没有礼品卡记录"
        emptyHint="发卡 / 批量发卡或按卡号查询,结果会列在这里。"
      />
    </div>
  );
}
