import type { ApiKey } from '@/api/catalogue/devportal';
import { lookupStatus, type StatusMeta } from '@/components/status';

export const WEBHOOK_EVENTS = [
  'scan.created',
  'code.activated',
  'code.bound',
  'code.voided',
  'verify.completed',
  'campaign.redeemed',
  'profile.segment',
  'receipt.verified',
] as const;

export const DEFAULT_EVENTS: readonly string[] = ['scan.created', 'code.activated'];
export const DEFAULT_SCOPES: readonly string[] = ['quilora:code:read'];
export const DELIVERY_PAGE_SIZE = 8;
export const EXAMPLE_ORIGIN = 'https://shop.example.com';
export const ORIGIN_PLACEHOLDER = `输入 origin 回车,如 ${EXAMPLE_ORIGIN}`;

/** A key or endpoint: "active" green, anything else grey. */
export function activeStatus(status: string | undefined): StatusMeta {
  const s = status ?? 'unknown';
  return { label: s, color: s === 'active' ? 'success' : 'default' };
}

const DELIVERY: Readonly<Record<string, StatusMeta>> = {
  delivered: { label: 'delivered', color: 'success' },
  failed: { label: 'failed', color: 'danger' },
  pending: { label: 'pending', color: 'warning' },
};

export function deliveryStatus(status: string): StatusMeta {
  return lookupStatus(DELIVERY, status, 'default');
}

/** The only item, or the first with " +" and how many others. */
export function listSummary(items: readonly string[]): string {
  if (items.length === 0) return '—';
  const [first] = items;
  return items.length === 1 ? (first ?? '') : `${first ?? ''} +${String(items.length - 1)}`;
}

export type UsageTone = 'danger' | 'warning' | 'accent';

export type UsageView =
  | { kind: 'sandbox' }
  | { kind: 'unlimited' }
  | { kind: 'bar'; used: number; limit: number; percent: number; tone: UsageTone };

/** Today's use of a key against its daily limit, as the usage cell shows it. */
export function usageView(key: Pick<ApiKey, 'mode' | 'usedToday' | 'dailyLimit'>): UsageView {
  if (key.mode === 'sandbox') return { kind: 'sandbox' };
  const limit = key.dailyLimit ?? 0;
  if (!(limit > 0)) return { kind: 'unlimited' };
  const used = key.usedToday ?? 0;
  const tone: UsageTone = used >= limit ? 'danger' : used >= limit * 0.8 ? 'warning' : 'accent';
  return { kind: 'bar', used, limit, percent: Math.min(100, (used / limit) * 100), tone };
}

/**
 * The quota field's text as a daily limit: blank is 0 (no limit); anything
 * else must be a whole number of at least 0, otherwise the answer is the
 * message to show.
 */
export function parseQuota(text: string): { limit: number } | { error: string } {
  const t = text.trim();
  if (t === '') return { limit: 0 };
  if (!/^\d+$/.test(t)) return { error: '请输入不小于 0 的整数' };
  const n = Number(t);
  return Number.isSafeInteger(n) ? { limit: n } : { error: '配额过大' };
}
