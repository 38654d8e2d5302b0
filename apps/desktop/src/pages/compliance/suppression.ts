import type { Suppression } from '@/api/catalogue/compliance';
import { pageCount as pagesOf, pageRows as rowsOf } from '@/components/pager';

export const PAGE_SIZE = 8;

/** Kept literally in the snippets: staff put their own key in its place. */
export const KEY_PLACEHOLDER = '<publishable_key>';

const TYPE_LABELS: Record<string, string> = { email: '邮箱', phone: '手机', profile: '画像' };

export function typeLabel(type: string | undefined): string {
  if (type === undefined || type === '') return '—';
  return TYPE_LABELS[type] ?? type;
}

/** Staff may add once an e-mail or a phone holds a non-blank character. */
export function canOptOut(email: string, phone: string): boolean {
  return email.trim() !== '' || phone.trim() !== '';
}

/** Entries whose identifier holds the term, letter case ignored; all for a blank term. */
export function matching(entries: readonly Suppression[], term: string): Suppression[] {
  const needle = term.trim().toLowerCase();
  if (needle === '') return [...entries];
  return entries.filter((e) => e.identifierValue.toLowerCase().includes(needle));
}

export function pageCount(total: number): number {
  return pagesOf(total, PAGE_SIZE);
}

/** The rows of page `page` (1-based), the page kept within the list. */
export function pageRows<T>(rows: readonly T[], page: number): T[] {
  return rowsOf(rows, page, PAGE_SIZE);
}

/** The value's tooltip: its scope and its reason, "—" for either when absent. */
export function entryDetail(entry: Suppression): string {
  const scope = entry.scope?.trim() ? entry.scope : '—';
  const reason = entry.reason?.trim() ? entry.reason : '—';
  return `范围:${scope}\n原因:${reason}`;
}

function attribute(text: string): string {
  return text
    .replaceAll('&', '&amp;')
    .replaceAll('"', '&quot;')
    .replaceAll('<', '&lt;')
    .replaceAll('>', '&gt;');
}

/** The consumer opt-out address with the key placeholder. */
export function optOutAddress(base: string): string {
  return `${attribute(base)}?pk=${KEY_PLACEHOLDER}`;
}

export function iframeSnippet(base: string): string {
  return [
    `<iframe src="${optOutAddress(base)}"`,
    '  title="退订 / Unsubscribe" width="100%" height="360"',
    '  style="border:0;max-width:480px"></iframe>',
  ].join('\n');
}

export function buttonSnippet(base: string): string {
  return [
    `<a href="${optOutAddress(base)}"`,
    '  style="display:inline-block;padding:10px 16px;border-radius:8px;',
    '  background:#be185d;color:#fff;text-decoration:none;font:14px sans-serif">退订 / Unsubscribe</a>',
  ].join('\n');
}
