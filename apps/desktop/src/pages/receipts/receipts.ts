// What the receipt review page reads from receipts: status labels, risk
// colours, parsed fields, sorting and paging.
import type { Receipt } from '@/api/catalogue/receipts';
import { formatValue } from '@/components/format';

export type Tone = 'default' | 'success' | 'warning' | 'danger';

export const PAGE_SIZE = 8;
/** Parsed fields beyond this many sit in a collapsible section. */
export const OPEN_FIELDS = 6;

const STATUSES: Record<string, { label: string; tone: Tone }> = {
  review: { label: '待复核', tone: 'warning' },
  verified: { label: '已通过', tone: 'success' },
  rejected: { label: '已驳回', tone: 'danger' },
  pending: { label: '处理中', tone: 'default' },
};

/** The status tabs, "all" first. */
export const STATUS_TABS = [
  { key: 'all', label: '全部' },
  { key: 'review', label: '待复核' },
  { key: 'verified', label: '已通过' },
  { key: 'rejected', label: '已驳回' },
  { key: 'pending', label: '处理中' },
] as const;

export type StatusTab = (typeof STATUS_TABS)[number]['key'];

export function statusInfo(status: string): { label: string; tone: Tone } {
  return STATUSES[status] ?? { label: status, tone: 'default' };
}

export function riskTone(score: number | undefined): Tone {
  if (score === undefined || !Number.isFinite(score)) return 'default';
  if (score >= 60) return 'danger';
  if (score >= 30) return 'warning';
  return 'success';
}

export function score(receipt: Pick<Receipt, 'fraudScore'>): number | undefined {
  return typeof receipt.fraudScore === 'number' && Number.isFinite(receipt.fraudScore)
    ? receipt.fraudScore
    : undefined;
}

function fieldText(value: unknown): string {
  return typeof value === 'object' && value !== null ? formatValue(value) : String(value);
}

export function parsedFields(receipt: Pick<Receipt, 'parsed'>): [string, string][] {
  // The backend's answer is not checked on the way in.
  const parsed: unknown = receipt.parsed;
  if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) return [];
  return Object.entries(parsed).map(([name, value]) => [name, fieldText(value)]);
}

/** The first three parsed fields, "name: value" joined by " · ", or "无解析字段". */
export function summaryLine(receipt: Pick<Receipt, 'parsed'>): string {
  const fields = parsedFields(receipt).slice(0, 3);
  return fields.length === 0
    ? '无解析字段'
    : fields.map(([name, value]) => `${name}: ${value}`).join(' · ');
}

export type SortColumn = 'risk' | 'time';
export interface ReceiptSort {
  column: SortColumn;
  direction: 'ascending' | 'descending';
}

export const INITIAL_SORT: ReceiptSort = { column: 'risk', direction: 'descending' };

function timeOf(receipt: Receipt): number {
  const t = new Date(receipt.ts ?? '').getTime();
  return Number.isNaN(t) ? 0 : t;
}

/** Sorted copy; a missing score counts as −1. */
export function sortReceipts(list: readonly Receipt[], sort: ReceiptSort): Receipt[] {
  const key = sort.column === 'risk' ? (r: Receipt) => score(r) ?? -1 : timeOf;
  const sign = sort.direction === 'ascending' ? 1 : -1;
  return [...list].sort((a, b) => sign * (key(a) - key(b)));
}

export function pageCount(total: number): number {
  return Math.max(1, Math.ceil(total / PAGE_SIZE));
}

/** The page to show: reduced to the last page when the list shrank. */
export function clampPage(page: number, total: number): number {
  return Math.min(Math.max(1, page), pageCount(total));
}

export function pageRows<T>(list: readonly T[], page: number): T[] {
  return list.slice((page - 1) * PAGE_SIZE, page * PAGE_SIZE);
}

/** A page asked for with one row more than it shows: whether another follows. */
export function probedPage<T>(rows: readonly T[]): { rows: T[]; hasNext: boolean } {
  return { rows: rows.slice(0, PAGE_SIZE), hasNext: rows.length > PAGE_SIZE };
}

/** The query of one page of a status tab. */
export function pageQuery(
  tab: StatusTab,
  page: number,
): { status?: string; limit: number; offset: number } {
  const q = { limit: PAGE_SIZE + 1, offset: (page - 1) * PAGE_SIZE };
  return tab === 'all' ? q : { status: tab, ...q };
}

/** What a decision leaves on a receipt shown elsewhere on the page. */
export function decided(
  receipt: Receipt,
  decision: 'approve' | 'reject',
  reason?: string,
): Receipt {
  return decision === 'approve'
    ? { ...receipt, status: 'verified' }
    : { ...receipt, status: 'rejected', rejectReason: reason };
}

export interface TrailStep {
  action: string;
  detail: Record<string, unknown>;
  actor: string;
  ts: string;
}

/** The steps of a receipt's trail as the backend sent them; malformed ones are left out. */
export function receiptTrail(receipt: Receipt): TrailStep[] {
  const steps: unknown = receipt.trail;
  if (!Array.isArray(steps)) return [];
  return steps.flatMap((s: unknown): TrailStep[] => {
    if (s === null || typeof s !== 'object') return [];
    const step = s as Record<string, unknown>;
    if (typeof step.action !== 'string') return [];
    const detail = step.detail;
    return [
      {
        action: step.action,
        detail:
          detail !== null && typeof detail === 'object' && !Array.isArray(detail)
            ? (detail as Record<string, unknown>)
            : {},
        actor: typeof step.actor === 'string' ? step.actor : '',
        ts: typeof step.ts === 'string' ? step.ts : '',
      },
    ];
  });
}

const UPLOADS: Record<string, string> = {
  queued: '已排队回灌',
  suppressed: '未回灌(已退订或在抑制名单)',
  no_profile: '未回灌(无画像)',
};

/** "发放奖励 · coupon_10" — what one trail step did, in words. */
export function trailText(step: TrailStep): string {
  const d = step.detail;
  const text = (key: string): string | undefined => {
    const value = d[key];
    return typeof value === 'string' ? value : undefined;
  };
  switch (step.action) {
    case 'submitted':
      return typeof d.fraudScore === 'number'
        ? `提交 · 风险分 ${String(d.fraudScore)}`
        : '提交 · 未评分';
    case 'approve':
      return '通过';
    case 'reject':
      return text('reason') ? `驳回 · ${text('reason') ?? ''}` : '驳回';
    case 'reward':
      return `发放奖励 · ${text('reward') ?? '—'}`;
    case 'conversion': {
      const status = text('status') ?? '';
      return `广告回灌 · ${UPLOADS[status] ?? status}`;
    }
    case 'tag':
      return `画像打标 · ${text('tag') ?? '—'}`;
    default:
      return step.action;
  }
}
