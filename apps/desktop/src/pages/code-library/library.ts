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

export const LIBRARY_STATUSES = [
  { status: 'printed', label: '已打印', tone: 'default' },
  { status: 'assigned', label: '已绑定', tone: 'accent' },
  { status: 'active', label: '已激活', tone: 'success' },
  { status: 'void', label: '已作废', tone: 'danger' },
] as const;

export function statusView(status: string): {
  label: string;
  tone: 'default' | 'accent' | 'success' | 'danger';
} {
  return LIBRARY_STATUSES.find((s) => s.status === status) ?? { label: status, tone: 'default' };
}

const PURPOSE_LABELS: Record<string, string> = {
  item: '一物一码',
  sku: '一品一码',
  group: '多品一码',
  url: '直链',
};

export function purposeText(type: string | undefined): string {
  if (type === undefined || type === '') return '空白';
  return PURPOSE_LABELS[type] ?? type;
}
