import type { CampaignReward, CampaignType } from '@/api/catalogue/campaigns';

export interface Prize {
  name: string;
  weight: number;
}

/** The reward a freshly chosen type starts with. */
export function defaultReward(type: CampaignType): CampaignReward {
  switch (type) {
    case 'coupon':
      return {
        kind: 'coupon',
        discountType: 'amount_off',
        value: 10,
        threshold: 0,
        currency: 'USD',
      };
    case 'cashback':
      return { kind: 'cashback', mode: 'percent', value: 5, currency: 'USD' };
    case 'gift':
      return { kind: 'gift', name: '', sku: '' };
    case 'lottery':
      return { kind: 'lottery', winRate: 0.1, prizes: [{ name: '一等奖', weight: 1 }] };
  }
}

function num(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/** A number field's text; an empty or unreadable field counts as 0. */
export function fieldNumber(value: string): number {
  const n = Number(value.trim());
  return value.trim() === '' || !Number.isFinite(n) ? 0 : n;
}

/** The overall win rate, kept within 0 to 1. */
export function clampWinRate(value: number): number {
  return Math.min(1, Math.max(0, Number.isFinite(value) ? value : 0));
}

export function prizesOf(reward: CampaignReward): Prize[] {
  const list = Array.isArray(reward.prizes) ? (reward.prizes as unknown[]) : [];
  return list.map((p) => {
    const o = (typeof p === 'object' && p !== null ? p : {}) as Record<string, unknown>;
    return { name: text(o.name), weight: num(o.weight) };
  });
}

/** Each prize's share in whole percent; a zero sum counts as 1. */
export function prizeShares(prizes: readonly Prize[]): number[] {
  const sum = prizes.reduce((s, p) => s + p.weight, 0) || 1;
  return prizes.map((p) => Math.round((p.weight / sum) * 100));
}

function thresholdPart(reward: CampaignReward): string {
  const threshold = num(reward.threshold);
  return threshold !== 0 ? `(满${String(threshold)})` : '';
}

/** One line describing the reward, "—" when there is nothing to say. */
export function rewardSummary(reward: CampaignReward | null | undefined): string {
  if (!reward || typeof reward !== 'object') return '—';
  const value = String(num(reward.value));
  switch (reward.kind) {
    case 'coupon':
      return reward.discountType === 'percent'
        ? `${value}% 折扣${thresholdPart(reward)}`
        : `减 ${value} ${text(reward.currency)}${thresholdPart(reward)}`;
    case 'cashback':
      return reward.mode === 'percent'
        ? `返现 ${value}%`
        : `返现 ${value} ${text(reward.currency)}`;
    case 'gift':
      return `赠品:${text(reward.name) || '(未命名)'}`;
    case 'lottery':
      return `抽奖 中奖率${String(Math.round(num(reward.winRate) * 100))}% · ${String(prizesOf(reward).length)} 个奖品`;
    default:
      return '—';
  }
}
