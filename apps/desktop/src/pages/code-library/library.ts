import type { CodeListFilter } from '@/api/catalogue/codes';

export const LIBRARY_PAGE_SIZE = 20;

export interface LibraryFilter {
  status: string;
  segment: string;
  batchId: string;
}

export const NO_FILTER: LibraryFilter = { status: '', segment: '', batchId: '' };

export function hasFilter(f: LibraryFilter): boolean {
  return f.status !== '' || f.segment !== '' || f.batchId.trim() !== '';
}

/** The list request of page `page` (1-based). */
export function pageQuery(f: LibraryFilter, page: number): CodeListFilter {
  const q: CodeListFilter = { limit: LIBRARY_PAGE_SIZE, offset: (page - 1) * LIBRARY_PAGE_SIZE };
  if (f.status !== '') q.status = f.status;
  if (f.segment !== '') q.segment = f.segment;
  if (f.batchId.trim() !== '') q.batchId = f.batchId.trim();
  return q;
}

/** The backend gives no total: a full page means there may be one more. */
export function pagesKnown(page: number, rows: number): number {
  return rows === LIBRARY_PAGE_SIZE ? page + 1 : page;
}
