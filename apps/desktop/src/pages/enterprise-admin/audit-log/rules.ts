// The audit log page's rules: filters as query parameters, paging, the
// export file's name and how an entry's changes are shown.

export const AUDIT_PAGE_SIZE = 25;
export const AUDIT_SOURCES = ['enterprise', 'chatwoot', 'logto'] as const;
export const EXPORT_FORMATS = ['csv', 'json', 'xlsx'] as const;
export type ExportFormat = (typeof EXPORT_FORMATS)[number];

export interface AuditFilters {
  actorUserId: string;
  resourceType: string;
  source: string;
  /** Calendar dates, "YYYY-MM-DD"; empty when not set. */
  startDate: string;
  endDate: string;
}

export const EMPTY_FILTERS: AuditFilters = {
  actorUserId: '',
  resourceType: '',
  source: '',
  startDate: '',
  endDate: '',
};

export interface AuditView {
  filters: AuditFilters;
  page: number;
}

/** Any change of a filter goes back to page 1. */
export function withFilter(view: AuditView, key: keyof AuditFilters, value: string): AuditView {
  return { filters: { ...view.filters, [key]: value }, page: 1 };
}

export function hasFilters(filters: AuditFilters): boolean {
  return (Object.values(filters) as string[]).some((v) => v.trim() !== '');
}

/** The set filters, trimmed, in the order the backend lists them. */
export function filterParams(filters: AuditFilters): [string, string][] {
  const out: [string, string][] = [];
  for (const key of ['actorUserId', 'resourceType', 'source', 'startDate', 'endDate'] as const) {
    const v = filters[key].trim();
    if (v !== '') out.push([key, v]);
  }
  return out;
}

export function listQuery(view: AuditView): string {
  const params = new URLSearchParams(filterParams(view.filters));
  params.set('limit', String(AUDIT_PAGE_SIZE));
  params.set('offset', String((view.page - 1) * AUDIT_PAGE_SIZE));
  return params.toString();
}

export function exportQuery(filters: AuditFilters, format: ExportFormat): string {
  const params = new URLSearchParams(filterParams(filters));
  params.set('format', format);
  return params.toString();
}

export function pageCount(total: number): number {
  return Math.max(1, Math.ceil(total / AUDIT_PAGE_SIZE));
}

/** The "filename" of a Content-Disposition header, if any (RFC 6266, with the filename* form). */
export function dispositionName(header: string | null | undefined): string | null {
  if (!header) return null;
  const extended = /filename\*\s*=\s*(?:UTF-8|utf-8)''([^;]+)/.exec(header);
  if (extended?.[1]) {
    try {
      return decodeURIComponent(extended[1].trim());
    } catch {
      // fall through to the plain form
    }
  }
  const plain = /filename\s*=\s*("([^"]*)"|[^;]+)/.exec(header);
  const name = (plain?.[2] ?? plain?.[1] ?? '').trim();
  return name === '' ? null : name;
}

/** The download's name: the header's, else "audit-logs-" + the time + "." + format. */
export function exportFileName(
  header: string | null | undefined,
  format: ExportFormat,
  now: Date,
): string {
  return (
    dispositionName(header) ?? `audit-logs-${now.toISOString().replace(/[:.]/g, '-')}.${format}`
  );
}

type Snapshot = Record<string, unknown> | null | undefined;

function present(value: Snapshot): value is Record<string, unknown> {
  return (
    value !== null &&
    value !== undefined &&
    typeof value === 'object' &&
    Object.keys(value).length > 0
  );
}

export type ChangesView = 'both' | 'afterOnly' | 'beforeOnly' | 'none';

export function changesView(before: Snapshot, after: Snapshot): ChangesView {
  if (present(before) && present(after)) return 'both';
  if (present(after)) return 'afterOnly';
  if (present(before)) return 'beforeOnly';
  return 'none';
}

/** A snapshot as the panel shows it: indented JSON, or none when the backend cut it. */
export function snapshotText(value: Snapshot): string | null {
  if (!present(value)) return '';
  if ('_truncated' in value) return null;
  return JSON.stringify(value, null, 2);
}

/** The client's user agent, when the after-snapshot holds one as text. */
export function userAgentOf(after: Snapshot): string | null {
  if (!present(after)) return null;
  for (const key of ['ua', 'userAgent', 'user_agent']) {
    const v = after[key];
    if (typeof v === 'string' && v !== '') return v;
  }
  return null;
}
