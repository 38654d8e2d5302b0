import type { GiftCard } from '@/api/catalogue/loyalty';
import type { ChipColor } from '@/components/status';

export const REWARD_TYPES = [
  { value: 'coupon', label: '优惠券' },
  { value: 'store_credit', label: '余额' },
  { value: 'gift_card', label: '礼品卡' },
  { value: 'physical', label: '实物' },
] as const;

export function rewardTypeLabel(type: string): string {
  return REWARD_TYPES.find((t) => t.value === type)?.label ?? type;
}

/** A points field's text; unreadable text counts as `fallback`. */
export function pointsOf(text: string, fallback: number): number {
  const n = Number(text);
  return text.trim() === '' || !Number.isFinite(n) ? fallback : Math.trunc(n);
}

/** The sum of a status → count map, or none when the map is unknown. */
export function sumCounts(map: unknown): number | undefined {
  if (typeof map !== 'object' || map === null || Array.isArray(map)) return undefined;
  let sum = 0;
  for (const v of Object.values(map as Record<string, unknown>)) {
    if (typeof v === 'number' && Number.isFinite(v)) sum += v;
  }
  return sum;
}

/** The status → count map as chart bars, in the map's order. */
export function countBars(map: unknown): { label: string; value: number }[] {
  if (typeof map !== 'object' || map === null || Array.isArray(map)) return [];
  return Object.entries(map as Record<string, unknown>).map(([label, v]) => ({
    label,
    value: typeof v === 'number' && Number.isFinite(v) ? v : 0,
  }));
}

/** The figures the page reads from the overview report requested without a period. */
export interface OverviewFigures {
  giftCardsByStatus?: Record<string, number>;
  outstandingBalance?: number;
  redemptionsByStatus?: Record<string, number>;
}

function record(value: unknown): Record<string, unknown> | undefined {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : undefined;
}

function countMap(value: unknown): Record<string, number> | undefined {
  const r = record(value);
  if (!r) return undefined;
  const out: Record<string, number> = {};
  for (const [k, v] of Object.entries(r)) if (typeof v === 'number') out[k] = v;
  return out;
}

export function overviewFigures(report: unknown): OverviewFigures {
  const r = record(report);
  const cards = record(r?.giftCards);
  const balance = cards?.outstandingBalance;
  return {
    giftCardsByStatus: countMap(cards?.byStatus),
    outstandingBalance: typeof balance === 'number' ? balance : undefined,
    redemptionsByStatus: countMap(record(r?.redemptions)?.byStatus),
  };
}

export type CardSource = '发卡' | '批量' | '查询';

export interface CardRow extends GiftCard {
  source: CardSource;
}

/** The visit's list with `card` first; a newer row for the same code replaces the older. */
export function addCard(rows: readonly CardRow[], card: GiftCard, source: CardSource): CardRow[] {
  return [{ ...card, source }, ...rows.filter((r) => r.code !== card.code)];
}

/** A voided card's row: the answer merged in (status "void" when it has none), source kept. */
export function voidedRow(row: CardRow, answer: Partial<GiftCard>): CardRow {
  return { ...row, ...answer, status: answer.status ?? 'void', source: row.source };
}

/** The chip colour of a card status, by what the status text says. */
export function cardStatusColor(status: string | undefined): ChipColor {
  const s = (status ?? '').toLowerCase();
  if (s.includes('void') || s.includes('作废') || s.includes('cancel')) return 'danger';
  if (s.includes('active') || s.includes('生效') || s === 'issued') return 'success';
  if (s.includes('pending') || s.includes('待')) return 'warning';
  return 'default';
}
