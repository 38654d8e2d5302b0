// How the detail page words a code's state, its scans and its trace.
import type { CodeRecord } from '@/api/catalogue/codes';
import type { CovertCheckResult, TraceNode, TraceStage } from '@/api/catalogue/trace';
import { formatValue } from '@/components/format';

export type KnownStatus = 'printed' | 'assigned' | 'active' | 'void';

export interface StatusPresentation {
  badge: string;
  tone: 'default' | 'accent' | 'success' | 'danger';
  consumer: string;
}

export const STATUS_VIEW: Record<KnownStatus, StatusPresentation> = {
  printed: { badge: '已印刷', tone: 'default', consumer: '未绑定 · 悬空码' },
  assigned: { badge: '已绑定', tone: 'accent', consumer: '已绑定 · 待首扫激活' },
  active: { badge: '已激活', tone: 'success', consumer: '正品 · 已激活' },
  void: { badge: '已作废', tone: 'danger', consumer: '已作废 · 不可用' },
};

/** Any status the page does not know is shown as printed. */
export function knownStatus(status: string): KnownStatus {
  return status in STATUS_VIEW ? (status as KnownStatus) : 'printed';
}

export const TRACK: readonly KnownStatus[] = ['printed', 'assigned', 'active'];

export interface TrackStep {
  status: KnownStatus;
  done: boolean;
  current: boolean;
}

/** Steps up to the current one are done; a void code marks none. */
export function track(status: string): TrackStep[] {
  const s = knownStatus(status);
  const at = TRACK.indexOf(s);
  return TRACK.map((step, i) => ({
    status: step,
    done: s !== 'void' && i <= at,
    current: s !== 'void' && i === at,
  }));
}

export interface TimelineEvent {
  label: string;
  at?: string | number;
}

export function timeline(code: CodeRecord): TimelineEvent[] {
  const events: TimelineEvent[] = [];
  events.push(
    code.createdAt !== undefined
      ? { label: '已印刷(发码)', at: code.createdAt }
      : { label: '已印刷(发码)' },
  );
  if (code.boundAt !== undefined) events.push({ label: '已绑定', at: code.boundAt });
  if (code.activatedAt !== undefined) events.push({ label: '首扫激活', at: code.activatedAt });
  if (knownStatus(code.status) === 'void') events.push({ label: '已作废' });
  return events;
}

export const TRACE_STAGES: readonly { key: TraceStage; label: string }[] = [
  { key: 'raw_material', label: '原料' },
  { key: 'production', label: '生产' },
  { key: 'qc', label: '质检' },
  { key: 'logistics', label: '物流' },
  { key: 'retail', label: '零售' },
];

/** The stage key, and " · " with the note when the node holds a text note. */
export function traceStageText(node: TraceNode): string {
  const note = node.data?.note;
  return typeof note === 'string' && note !== '' ? `${node.stage} · ${note}` : node.stage;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function firstText(o: Record<string, unknown>, keys: readonly string[]): string | undefined {
  for (const k of keys) {
    const v = o[k];
    if (typeof v === 'string' && v.trim() !== '') return v;
    if (typeof v === 'number') return String(v);
  }
  return undefined;
}

function partsText(value: unknown, groups: readonly (readonly string[])[], joiner: string): string {
  if (!isObject(value)) return formatValue(value);
  const parts = groups.flatMap((keys) => {
    const t = firstText(value, keys);
    return t === undefined ? [] : [t];
  });
  return parts.length > 0 ? parts.join(joiner) : formatValue(value);
}

export function geoText(geo: unknown): string {
  return partsText(
    geo,
    [['country', 'countryName', 'cc'], ['region', 'province', 'state'], ['city']],
    '·',
  );
}

export function deviceText(device: unknown): string {
  return partsText(
    device,
    [
      ['os', 'platform'],
      ['browser', 'ua'],
      ['model', 'device'],
    ],
    ' · ',
  );
}

export function covertText(r: CovertCheckResult): string {
  if (!r.hasCovert) return '本码未设暗码';
  return r.genuine ? '暗码匹配 · 正品' : '暗码不匹配 · 可疑';
}
