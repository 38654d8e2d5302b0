// Times and links as the notification lists show them.

function timeOf(value: string | number): number | undefined {
  if (value === '') return undefined;
  const ms = typeof value === 'number' ? value : Date.parse(value);
  return Number.isFinite(ms) ? ms : undefined;
}

/** "刚刚", "n 分钟前", "n 小时前", "n 天前"; empty for a missing or invalid time. */
export function relativeTime(value: string | number, now: number = Date.now()): string {
  const at = timeOf(value);
  if (at === undefined) return '';
  const minutes = Math.floor((now - at) / 60_000);
  if (minutes < 1) return '刚刚';
  if (minutes < 60) return `${String(minutes)} 分钟前`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${String(hours)} 小时前`;
  return `${String(Math.floor(hours / 24))} 天前`;
}

export function fullDateTime(value: string | number): string {
  const at = timeOf(value);
  if (at === undefined) return '';
  return new Date(at).toLocaleString('zh-CN', { hour12: false });
}

export type ActionLink = { kind: 'route'; to: string } | { kind: 'external'; href: string };

/**
 * The "前往处理" target. The sender chooses it, so only console paths and
 * http(s) addresses become a button; anything else could run script in the
 * console or replace it in its only window.
 */
export function actionLink(data: Record<string, unknown> | undefined): ActionLink | undefined {
  const raw = data?.['link'] ?? data?.['url'];
  if (typeof raw !== 'string') return undefined;
  const value = raw.trim();
  if (value.startsWith('/') && !value.startsWith('//') && !value.startsWith('/\\')) {
    return { kind: 'route', to: value };
  }
  if (!URL.canParse(value)) return undefined;
  const url = new URL(value);
  return url.protocol === 'http:' || url.protocol === 'https:'
    ? { kind: 'external', href: url.href }
    : undefined;
}

/** The `data` entries listed as details: everything but the link. */
export function detailEntries(data: Record<string, unknown> | undefined): [string, string][] {
  if (!data) return [];
  return Object.entries(data)
    .filter(([key]) => key !== 'link' && key !== 'url')
    .map(([key, value]) => [key, typeof value === 'string' ? value : JSON.stringify(value)]);
}

export function badgeText(count: number): string {
  return count > 99 ? '99+' : String(count);
}
