import type { CampaignType } from '@/api/catalogue/campaigns';
import { lookupStatus, type StatusMeta } from '@/components/status';

export const CAMPAIGN_TYPES: readonly { value: CampaignType; label: string }[] = [
  { value: 'coupon', label: '优惠券' },
  { value: 'lottery', label: '抽奖' },
  { value: 'cashback', label: '返现' },
  { value: 'gift', label: '赠品' },
];

export const DISCOUNT_TYPES = [
  { value: 'amount_off', label: '满减(减固定金额)' },
  { value: 'percent', label: '折扣(按百分比)' },
  { value: 'fixed', label: '固定面额券' },
] as const;

export const CASHBACK_MODES = [
  { value: 'percent', label: '按比例返现(%)' },
  { value: 'fixed', label: '固定金额返现' },
] as const;

export const CURRENCIES = ['USD', 'EUR', 'GBP', 'JPY', 'CNY', 'MXN'] as const;

/** An unknown type is shown as it came. */
export function typeLabel(type: string): string {
  return CAMPAIGN_TYPES.find((t) => t.value === type)?.label ?? type;
}

export function isCampaignType(type: string): type is CampaignType {
  return CAMPAIGN_TYPES.some((t) => t.value === type);
}

const STATUS: Record<string, StatusMeta> = {
  draft: { label: '草稿', color: 'accent' },
  active: { label: '进行中', color: 'success' },
  pending_approval: { label: '待审批', color: 'warning' },
  paused: { label: '已暂停', color: 'default' },
  ended: { label: '已结束', color: 'danger' },
};

/** Label and chip colour; an unknown status is shown raw in the primary colour. */
export function statusMeta(status: string): StatusMeta {
  return lookupStatus(STATUS, status, 'accent');
}
