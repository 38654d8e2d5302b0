import { Button, Chip } from '@heroui/react';
import { Lock, Plus, ShieldBan, Trash2 } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import type { BlockedRange } from '@/api/catalogue/routing';
import { DataTable } from '@/components/DataTable';
import type { DataColumn } from '@/components/DataTable';
import { TextInput } from '@/components/Field';
import { SectionCard } from '@/components/SectionCard';
import { isBaseline, isValidRange, rangeEnds } from './gate';

export interface BlocklistCardProps {
  entries: readonly BlockedRange[];
  count: number | undefined;
  loading: boolean;
  error: string | null;
  onRetry: () => void;
  /** Answers whether the range was taken, so the fields empty only then. */
  onAdd: (start: string, label: string) => Promise<boolean>;
  adding: boolean;
  onRemove: (entry: BlockedRange) => void;
  canAdd: boolean;
  canRemove: boolean;
}

export function BlocklistCard(props: BlocklistCardProps): ReactElement {
  const [range, setRange] = useState('');
  const [label, setLabel] = useState('');
  const invalid = range.trim() !== '' && !isValidRange(range);

  const add = async (): Promise<void> => {
    if (await props.onAdd(range, label)) {
      setRange('');
      setLabel('');
    }
  };

  const columns: readonly DataColumn<BlockedRange>[] = [
    {
      key: 'range',
      label: '区间',
      render: (e) => {
        const { start, end } = rangeEnds(e);
        return <span className="font-mono text-xs">{`${start} – ${end}`}</span>;
      },
    },
    { key: 'label', label: '标注', render: (e) => e.label ?? '—' },
    {
      key: 'scope',
      label: '范围',
      render: (e) => (
        <Chip size="sm" variant="secondary">
          {isBaseline(e) ? '平台基线' : '本企业'}
        </Chip>
      ),
    },
    {
      key: 'remove',
      label: '操作',
      align: 'end',
      render: (e) =>
        isBaseline(e) ? (
          <span title="平台基线区间,不可在此删除" className="inline-flex p-1 text-muted">
            <Lock size={14} aria-label="平台基线区间,不可在此删除" />
          </span>
        ) : (
          <Button
            isIconOnly
            size="sm"
            variant="ghost"
            aria-label="移除"
            isDisabled={!props.canRemove}
            onPress={() => {
              props.onRemove(e);
            }}
          >
            <Trash2 size={14} aria-hidden="true" />
          </Button>
        ),
    },
  ];

  return (
    <SectionCard
      title="IP 黑名单"
      icon={<ShieldBan size={18} />}
      actions={
        props.count !== undefined ? (
          <Chip size="sm" variant="secondary">{`${String(props.count)} 条`}</Chip>
        ) : undefined
      }
    >
      <div className="flex flex-col gap-3">
        <div className="flex flex-wrap items-start gap-2">
          <TextInput
            className="flex min-w-48 flex-1 flex-col gap-1"
            label="区间"
            value={range}
            placeholder="10.0.0.0/8 或 1.2.3.4"
            error={invalid ? '格式非法(CIDR 或单 IP)' : null}
            onEnter={() => void add()}
            onChange={setRange}
          />
          <TextInput
            className="flex min-w-32 flex-1 flex-col gap-1"
            label="标注"
            value={label}
            placeholder="可选"
            onEnter={() => void add()}
            onChange={setLabel}
          />
          <Button
            className="mt-6"
            isIconOnly
            variant="primary"
            aria-label="加入黑名单"
            isPending={props.adding}
            isDisabled={!props.canAdd || range.trim() === ''}
            onPress={() => void add()}
          >
            <Plus size={16} aria-hidden="true" />
          </Button>
        </div>
        <DataTable
          label="IP 黑名单区间"
          columns={columns}
          rows={props.entries}
          rowKey={(e) => e.id}
          loading={props.loading}
          error={props.error}
          onRetry={props.onRetry}
          emptyTitle="暂无黑名单区间"
          emptyHint="上方加一条 CIDR / 单 IP,或经 P6 批量导入。"
          compact
        />
      </div>
    </SectionCard>
  );
}
