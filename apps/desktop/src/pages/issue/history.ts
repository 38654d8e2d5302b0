// Sorting and paging of the batch history, done in the page.
import type { BatchSummary, StatusCounts } from '@/api/catalogue/codes';
import { CODE_STATUSES, type CodeStatusView } from '@/components/codes';
import { compareValues } from '@/components/sort';

export const HISTORY_PAGE_SIZE = 8;

export type SortDirection = 'ascending' | 'descending';

export interface HistorySort {
  column: string;
  direction: SortDirection;
}

export const INITIAL_SORT: HistorySort = { column: 'createdAt', direction: 'descending' };

/** Two numbers compare as numbers, anything else as text in locale order. */
export { compareValues };

export function sortBatches(rows: readonly BatchSummary[], sort: HistorySort): BatchSummary[] {
  const sign = sort.direction === 'descending' ? -1 : 1;
  const key = sort.column as keyof BatchSummary;
  return [...rows].sort((x, y) => sign * compareValues(x[key], y[key]));
}

export function pageCount(rows: number, size = HISTORY_PAGE_SIZE): number {
  return Math.max(1, Math.ceil(rows / size));
}

export function clampPage(page: number, count: number): number {
  return Math.min(Math.max(1, page), count);
}

/** The statuses with a count above zero, in display order. */
export function statusMix(
  byStatus: StatusCounts | undefined,
): (CodeStatusView & { count: number })[] {
  if (!byStatus) return [];
  return CODE_STATUSES.flatMap((s) => {
    const count = byStatus[s.status] ?? 0;
    return count > 0 ? [{ ...s, count }] : [];
  });
}

/** "37%"; "—" when the rate is missing. */
export function rateText(rate: number | undefined | null): string {
  if (rate === undefined || rate === null || !Number.isFinite(rate)) return '—';
  return `${String(Math.round(rate * 100))}%`;
}
