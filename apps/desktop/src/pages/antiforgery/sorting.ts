// Paging of the desk's two tables, 8 rows a page; both start newest first.
import type { SortDescriptor } from '@/components/DataTable';

export const PAGE_SIZE = 8;

export const NEWEST_FIRST: SortDescriptor = { column: 'ts', direction: 'descending' };

export function pageCount(rows: number): number {
  return Math.max(1, Math.ceil(rows / PAGE_SIZE));
}

/** The rows of `page`, clamped to the pages there are. */
export function pageOf<T>(rows: readonly T[], page: number): { rows: T[]; page: number } {
  const current = Math.min(Math.max(1, page), pageCount(rows.length));
  return { rows: rows.slice((current - 1) * PAGE_SIZE, current * PAGE_SIZE), page: current };
}
