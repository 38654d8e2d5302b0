// Dates and numbers as the console shows them: zh-CN, 24-hour clock.

const dateTime = new Intl.DateTimeFormat('zh-CN', {
  year: 'numeric',
  month: '2-digit',
  day: '2-digit',
  hour: '2-digit',
  minute: '2-digit',
  second: '2-digit',
  hourCycle: 'h23',
});
const dateOnly = new Intl.DateTimeFormat('zh-CN', {
  year: 'numeric',
  month: '2-digit',
  day: '2-digit',
});
const number = new Intl.NumberFormat('zh-CN');

function toDate(value: Date | string | number): Date | undefined {
  const d = value instanceof Date ? value : new Date(value);
  return Number.isNaN(d.getTime()) ? undefined : d;
}

/** "2026/12/20 21:05:09"; an empty or unreadable value gives "—". */
export function formatDateTime(value: Date | string | number | null | undefined): string {
  if (value === null || value === undefined || value === '') return '—';
  const d = toDate(value);
  return d ? dateTime.format(d) : '—';
}

export function formatDate(value: Date | string | number | null | undefined): string {
  if (value === null || value === undefined || value === '') return '—';
  const d = toDate(value);
  return d ? dateOnly.format(d) : '—';
}

/** Digit grouping of zh-CN ("12,345"); a missing or non-finite value gives "—". */
export function formatNumber(value: number | null | undefined): string {
  if (value === null || value === undefined || !Number.isFinite(value)) return '—';
  return number.format(value);
}

function isObject(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function valueText(value: unknown, nested: boolean): string {
  if (value === null || value === undefined || value === '') return '—';
  if (Array.isArray(value)) {
    return value.length === 0 ? '—' : value.map((v) => valueText(v, true)).join('、');
  }
  if (isObject(value)) {
    const entries = Object.entries(value);
    if (entries.length === 0) return '—';
    return entries
      .map(([key, v]) => `${key}:${isObject(v) ? `(${valueText(v, true)})` : valueText(v, true)}`)
      .join(nested ? ',' : ' · ');
  }
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean' || typeof value === 'bigint') {
    return String(value);
  }
  return '—';
}

/**
 * Any backend value as one line of text: "—" for nothing, lists joined by
 * "、", objects as "key:value" pairs (" · " between top-level pairs, ","
 * inside, a nested object in parentheses).
 */
export function formatValue(value: unknown): string {
  return valueText(value, false);
}
