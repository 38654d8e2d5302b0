import type { RoundTripCode } from '@/api/catalogue/loyalty';
import { pageCount } from '@/components/pager';
import { lookupStatus, type StatusMeta } from '@/components/status';

export const PAGE_SIZE = 8;

const STATUS: Record<string, StatusMeta> = {
  issued: { label: '已发', color: 'accent' },
  redeemed: { label: '已核销(复购)', color: 'success' },
  expired: { label: '已过期', color: 'default' },
  void: { label: '已作废', color: 'warning' },
};

export function statusMeta(status: string): StatusMeta {
  return lookupStatus(STATUS, status, 'warning');
}

export type DiscountKind = 'percent' | 'fixed';

/** The face value sent: "<n>%" for a percentage, "-<n>" for an amount off. */
export function faceValue(kind: DiscountKind, value: number): string {
  return kind === 'percent' ? `${String(value)}%` : `-${String(value)}`;
}

/** Issuing needs a value above 0. */
export function canIssue(valueText: string): boolean {
  const n = Number(valueText);
  return valueText.trim() !== '' && Number.isFinite(n) && n > 0;
}

export interface Overview {
  all: number;
  redeemed: number;
  expired: number;
  /** Whole percent; 0 without codes. */
  rate: number;
}

export function overview(codes: readonly RoundTripCode[]): Overview {
  const redeemed = codes.filter((c) => c.status === 'redeemed').length;
  return {
    all: codes.length,
    redeemed,
    expired: codes.filter((c) => c.status === 'expired').length,
    rate: codes.length === 0 ? 0 : Math.round((redeemed / codes.length) * 100),
  };
}

function localDayKey(d: Date): string {
  return `${String(d.getFullYear())}-${String(d.getMonth() + 1)}-${String(d.getDate())}`;
}

/** Seven bars, today and the six days before it, counting redemptions by local calendar day. */
export function lastSevenDays(
  codes: readonly RoundTripCode[],
  now: Date,
): { label: string; value: number }[] {
  const days: { key: string; label: string; value: number }[] = [];
  for (let back = 6; back >= 0; back -= 1) {
    const d = new Date(now.getFullYear(), now.getMonth(), now.getDate() - back);
    days.push({
      key: localDayKey(d),
      label: `${String(d.getMonth() + 1)}/${String(d.getDate())}`,
      value: 0,
    });
  }
  for (const c of codes) {
    if (c.redeemedAt === undefined || c.redeemedAt === '') continue;
    const at = new Date(c.redeemedAt);
    if (Number.isNaN(at.getTime())) continue;
    const day = days.find((d) => d.key === localDayKey(at));
    if (day) day.value += 1;
  }
  return days.map(({ label, value }) => ({ label, value }));
}

/** "<orderRef> · <amount>", the order alone without an amount, "—" without an order. */
export function orderText(code: RoundTripCode): string {
  if (code.orderRef === undefined || code.orderRef === '') return '—';
  const amount = code.redeemedAmount;
  return amount === undefined ? code.orderRef : `${code.orderRef} · ${String(amount)}`;
}

export type SortColumn = 'issuedAt' | 'redeemedAt';
export interface CodeSort {
  column: SortColumn;
  direction: 'ascending' | 'descending';
}

export const INITIAL_SORT: CodeSort = { column: 'issuedAt', direction: 'descending' };

function timeText(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number') return String(value);
  return '';
}

/** Sorted by the chosen time column, compared as text (a missing time as the empty text). */
export function sortCodes(codes: readonly RoundTripCode[], sort: CodeSort): RoundTripCode[] {
  const sign = sort.direction === 'ascending' ? 1 : -1;
  return [...codes].sort(
    (a, b) => sign * timeText(a[sort.column]).localeCompare(timeText(b[sort.column])),
  );
}

/** The page kept within the list when it shrinks. */
export function clampPage(page: number, total: number): number {
  return Math.min(Math.max(1, page), pageCount(total, PAGE_SIZE));
}
