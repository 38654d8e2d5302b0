import { Button, Chip } from '@heroui/react';
import { Plus, Trash2 } from 'lucide-react';
import type { ReactElement } from 'react';
import type { CampaignReward } from '@/api/catalogue/campaigns';
import { Select, TextInput } from '@/components/Field';
import { NumberInput } from '@/components/NumberInput';
import { CASHBACK_MODES, CURRENCIES, DISCOUNT_TYPES } from './labels';
import { clampWinRate, prizeShares, prizesOf, type Prize } from './reward';

export interface RewardEditorProps {
  reward: CampaignReward;
  onChange: (reward: CampaignReward) => void;
}

const CURRENCY_OPTIONS = CURRENCIES.map((c) => ({ value: c, label: c }));

function num(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

function text(value: unknown, fallback = ''): string {
  return typeof value === 'string' ? value : fallback;
}

/** The fields of the reward's kind. */
export function RewardEditor({ reward, onChange }: RewardEditorProps): ReactElement {
  const set = (patch: Record<string, unknown>): void => {
    onChange({ ...reward, ...patch });
  };
  const currency = text(reward.currency, 'USD');
  const currencySelect = (
    <Select
      label="币种"
      value={currency}
      options={CURRENCY_OPTIONS}
      onChange={(v) => {
        set({ currency: v });
      }}
    />
  );

  if (reward.kind === 'coupon') {
    const percent = reward.discountType === 'percent';
    return (
      <div className="grid gap-3 md:grid-cols-2">
        <Select
          label="优惠方式"
          value={text(reward.discountType, 'amount_off')}
          options={DISCOUNT_TYPES}
          onChange={(v) => {
            set({ discountType: v });
          }}
        />
        <NumberInput
          label={percent ? '折扣力度(%)' : '优惠金额'}
          value={num(reward.value)}
          min={0}
          suffix={percent ? '%' : currency}
          onChange={(v) => {
            set({ value: v });
          }}
        />
        {!percent && currencySelect}
        <NumberInput
          label="使用门槛(满多少可用,0=无门槛)"
          value={num(reward.threshold)}
          min={0}
          onChange={(v) => {
            set({ threshold: v });
          }}
        />
      </div>
    );
  }
  if (reward.kind === 'cashback') {
    const percent = reward.mode === 'percent';
    return (
      <div className="grid gap-3 md:grid-cols-2">
        <Select
          label="返现方式"
          value={text(reward.mode, 'percent')}
          options={CASHBACK_MODES}
          onChange={(v) => {
            set({ mode: v });
          }}
        />
        <NumberInput
          label={percent ? '返现比例(%)' : '返现金额'}
          value={num(reward.value)}
          min={0}
          suffix={percent ? '%' : currency}
          onChange={(v) => {
            set({ value: v });
          }}
        />
        {!percent && currencySelect}
      </div>
    );
  }
  if (reward.kind === 'gift') {
    return (
      <div className="grid gap-3 md:grid-cols-2">
        <TextInput
          label="赠品名称"
          placeholder="如:品牌帆布袋"
          value={text(reward.name)}
          onChange={(v) => {
            set({ name: v });
          }}
        />
        <TextInput
          label="SKU(可选)"
          value={text(reward.sku)}
          onChange={(v) => {
            set({ sku: v });
          }}
        />
      </div>
    );
  }
  return <LotteryEditor reward={reward} onChange={onChange} />;
}

function LotteryEditor({ reward, onChange }: RewardEditorProps): ReactElement {
  const prizes = prizesOf(reward);
  const shares = prizeShares(prizes);
  const setPrizes = (next: Prize[]): void => {
    onChange({ ...reward, prizes: next });
  };
  const setPrize = (index: number, patch: Partial<Prize>): void => {
    setPrizes(prizes.map((p, i) => (i === index ? { ...p, ...patch } : p)));
  };
  return (
    <div className="flex flex-col gap-3">
      <NumberInput
        label="整体中奖率(0~1)"
        description="如 0.1 = 10% 的扫码会中奖"
        value={num(reward.winRate)}
        min={0}
        max={1}
        onChange={(v) => {
          onChange({ ...reward, winRate: clampWinRate(v) });
        }}
      />
      <fieldset className="flex flex-col gap-2">
        <legend className="text-sm font-medium">奖品池(按权重分配中奖名额)</legend>
        {prizes.map((prize, i) => (
          <div key={i} className="flex items-end gap-2">
            <TextInput
              className="flex flex-1 flex-col gap-1"
              label={<span className="sr-only">奖品名称 {i + 1}</span>}
              placeholder="奖品名称"
              value={prize.name}
              onChange={(v) => {
                setPrize(i, { name: v });
              }}
            />
            <NumberInput
              className="w-24"
              label={<span className="sr-only">权重 {i + 1}</span>}
              placeholder="权重"
              value={prize.weight}
              min={0}
              onChange={(v) => {
                setPrize(i, { weight: v });
              }}
            />
            <Chip size="sm" variant="soft" className="mb-2">
              {shares[i] ?? 0}%
            </Chip>
            <Button
              size="sm"
              variant="ghost"
              isIconOnly
              aria-label="删除奖品"
              className="mb-1"
              onPress={() => {
                setPrizes(prizes.filter((_, j) => j !== i));
              }}
            >
              <Trash2 size={14} aria-hidden="true" />
            </Button>
          </div>
        ))}
        <Button
          size="sm"
          variant="tertiary"
          className="self-start"
          onPress={() => {
            setPrizes([...prizes, { name: '', weight: 1 }]);
          }}
        >
          <Plus size={14} aria-hidden="true" /> 添加奖品
        </Button>
      </fieldset>
    </div>
  );
}
