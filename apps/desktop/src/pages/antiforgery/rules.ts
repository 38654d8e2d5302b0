// The inspection desk's rules: verdict shares, anomaly kinds and bars, the
// channel authorisation form, risk-event wording and dispositions.
import type {
  Anomaly,
  AuthorizeTarget,
  ChannelAuthorization,
  Disposition,
  RiskEvent,
} from '@/api/catalogue/inspection';
import { formatDateTime, formatValue } from '@/components/format';

export type Tone = 'default' | 'accent' | 'success' | 'warning' | 'danger';

export const VERDICTS: readonly { key: string; label: string; tone: Tone; dot: string }[] = [
  { key: 'genuine', label: '正品', tone: 'success', dot: '#16A34A' },
  { key: 'activated', label: '已激活', tone: 'accent', dot: '#0D9488' },
  { key: 'suspicious', label: '可疑', tone: 'warning', dot: '#F59E0B' },
  { key: 'invalid', label: '无效', tone: 'danger', dot: '#DC2626' },
];

const GREY_DOT = '#9CA3AF';

export function verdictView(key: string): { label: string; tone: Tone; dot: string } {
  const known = VERDICTS.find((v) => v.key === key);
  return known ?? { label: key, tone: 'default', dot: GREY_DOT };
}

/** count ÷ total × 100 with one decimal (rounded as a whole per mille). */
export function share(count: number, total: number): number {
  return total > 0 ? Math.round((count / total) * 1000) / 10 : 0;
}

export interface VerdictRow {
  key: string;
  label: string;
  tone: Tone;
  dot: string;
  count: number;
  share: number;
}

function countOf(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : 0;
}

/** One row per verdict in the report's order; none when nothing was verified. */
export function verdictRows(byVerdict: Record<string, unknown> | undefined): VerdictRow[] {
  const entries = Object.entries(byVerdict ?? {}).map(([k, v]) => [k, countOf(v)] as const);
  const total = entries.reduce((s, [, n]) => s + n, 0);
  if (total === 0) return [];
  return entries.map(([key, count]) => ({
    key,
    ...verdictView(key),
    count,
    share: share(count, total),
  }));
}

const KINDS: Record<string, string> = {
  channel_mismatch: '渠道窜货',
  region_mismatch: '跨区销售',
  amazon_hijack_suspect: 'Amazon 跟卖',
};

export function kindLabel(kind: string): string {
  return KINDS[kind] ?? kind;
}

export interface KindCount {
  kind: string;
  count: number;
}

/** The statistics answer as kind counts; anything else reads as none. */
export function kindCounts(stats: unknown): KindCount[] {
  if (!Array.isArray(stats)) return [];
  return stats.flatMap((s: unknown) => {
    if (s === null || typeof s !== 'object') return [];
    const { kind, count } = s as { kind?: unknown; count?: unknown };
    return typeof kind === 'string' ? [{ kind, count: countOf(count) }] : [];
  });
}

/** Bar heights in percent of the largest count (at least 1), never under 2%. */
export function barHeights(counts: readonly KindCount[]): number[] {
  const max = Math.max(1, ...counts.map((c) => c.count));
  return counts.map((c) => Math.max(2, (c.count / max) * 100));
}

/** A comma-separated token list: each part trimmed, empty parts dropped. */
export function parseTokenList(text: string): string[] {
  return text
    .split(',')
    .map((t) => t.trim())
    .filter((t) => t !== '');
}

export interface AuthorizeForm {
  scope: 'batch' | 'tokens';
  batchId: string;
  tokens: string;
  channel: string;
  region: string;
}

export const EMPTY_AUTHORIZE_FORM: AuthorizeForm = {
  scope: 'batch',
  batchId: '',
  tokens: '',
  channel: '',
  region: '',
};

export function canAuthorize(form: AuthorizeForm): boolean {
  const target = form.scope === 'batch' ? form.batchId : form.tokens;
  return target.trim() !== '' && (form.channel.trim() !== '' || form.region.trim() !== '');
}

/** What the authorise operation sends for the form. */
export function authorizeRequest(form: AuthorizeForm): {
  target: AuthorizeTarget;
  authorization: ChannelAuthorization;
} {
  const channel = form.channel.trim();
  const region = form.region.trim();
  return {
    target:
      form.scope === 'batch'
        ? { batchId: form.batchId.trim() }
        : { tokens: parseTokenList(form.tokens) },
    authorization: {
      ...(channel === '' ? {} : { authorizedChannel: channel }),
      ...(region === '' ? {} : { authorizedRegion: region }),
    },
  };
}

export function authorizedText(updated: number): string {
  return `已写入授权 → ${String(updated)} 个码(此后非授权渠道/区扫码将触发窜货告警)`;
}

/** The export's file name: the chosen kind, or "all" without a filter. */
export function anomalyFileName(kind: string | undefined): string {
  return `quilora-anomalies-${kind ?? 'all'}.csv`;
}

export const ANOMALY_HEADER = ['token', 'kind', 'detail', 'ts'] as const;

/** The export's rows in the order received: token, kind key, detail as text, ts as received. */
export function anomalyRows(anomalies: readonly Anomaly[]): string[][] {
  return anomalies.map((a) => [a.token, a.kind, formatValue(a.detail), String(a.ts)]);
}

export function subjectText(event: Pick<RiskEvent, 'subjectType' | 'subjectId'>): string {
  const id = event.subjectId;
  return id !== undefined && id !== '' ? `${event.subjectType}:${id}` : event.subjectType;
}

export function tierTone(tier: string): Tone {
  return tier === 'high' ? 'danger' : tier === 'medium' ? 'warning' : 'success';
}

export function actionTone(action: string): Tone {
  return action === 'block' ? 'danger' : action === 'challenge' ? 'warning' : 'success';
}

export interface DispositionView {
  key: Disposition;
  menuLabel: string;
  resultLabel: string;
  tone: Tone;
  needsReason: boolean;
}

export const DISPOSITIONS: readonly DispositionView[] = [
  {
    key: 'confirm',
    menuLabel: '确认风险(维持处置)',
    resultLabel: '已确认风险',
    tone: 'warning',
    needsReason: false,
  },
  {
    key: 'whitelist',
    menuLabel: '加入白名单',
    resultLabel: '已加白',
    tone: 'success',
    needsReason: false,
  },
  {
    key: 'blacklist',
    menuLabel: '拉黑对象',
    resultLabel: '已拉黑',
    tone: 'danger',
    needsReason: true,
  },
  {
    key: 'escalate',
    menuLabel: '转人工复核',
    resultLabel: '转人工复核',
    tone: 'accent',
    needsReason: false,
  },
];

export function dispositionView(key: string): DispositionView | undefined {
  return DISPOSITIONS.find((d) => d.key === key);
}

function given(value: string | number | undefined | null): value is string | number {
  return value !== undefined && value !== null && value !== '';
}

/** The result cell: its label, colour and tooltip; "未处置" before a disposition. */
export function dispositionResult(event: RiskEvent): {
  label: string;
  tone: Tone;
  tooltip?: string;
} {
  const key = event.disposition;
  if (!given(key)) return { label: '未处置', tone: 'default' };
  const view = dispositionView(key);
  let tooltip = given(event.disposedBy) ? `处置人 ${event.disposedBy}` : '已处置';
  if (given(event.disposedAt)) tooltip += ` · ${formatDateTime(event.disposedAt)}`;
  if (given(event.disposedReason)) tooltip += ` · 原因:${event.disposedReason}`;
  return { label: view?.resultLabel ?? key, tone: view?.tone ?? 'default', tooltip };
}

export function reasonsText(reasons: unknown): string {
  return Array.isArray(reasons) && reasons.length > 0 ? reasons.map(String).join(', ') : '—';
}

/** The detail dialog's text: the reasons and every signal. */
export function eventDetail(event: RiskEvent): string {
  return formatValue({ reasons: event.reasons, ...event.signals });
}

export interface DisposalPrompt {
  title: string;
  body: string;
  confirmLabel: string;
  tone: 'danger' | 'primary';
  reasonLabel?: string;
}

export function disposalPrompt(event: RiskEvent, d: DispositionView): DisposalPrompt {
  return {
    title: `${d.menuLabel}?`,
    body: `对象 ${subjectText(event)} · 评分 ${String(event.score)} · 分档 ${event.tier} · 当前处置 ${event.action}`,
    confirmLabel: d.menuLabel,
    tone: d.key === 'blacklist' ? 'danger' : 'primary',
    ...(d.needsReason ? { reasonLabel: '处置原因' } : {}),
  };
}

export function disposedText(event: RiskEvent, d: DispositionView): string {
  return `已对 ${subjectText(event)} 执行「${d.menuLabel}」处置。`;
}

/** What the desk reads from the all-time overview: verdict counts and the alert count. */
export function overviewFigures(overview: unknown): {
  byVerdict: Record<string, unknown>;
  anomalies: number;
} {
  const o = (overview ?? {}) as { verifications?: { byVerdict?: unknown }; anomalies?: unknown };
  const byVerdict = o.verifications?.byVerdict;
  return {
    byVerdict:
      byVerdict !== null && typeof byVerdict === 'object'
        ? (byVerdict as Record<string, unknown>)
        : {},
    anomalies: countOf(o.anomalies),
  };
}
