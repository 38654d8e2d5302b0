import { formatCsv } from '@/components/csv';

// The usage tab's figures: group sums, the cross-check against the core's
// audit, the trend line and the call log export.

export type UsageGroup = 'agent' | 'model' | 'provider';

export interface UsageRow {
  name: string;
  inputTokens: number;
  outputTokens: number;
  costUsd: number;
  callCount: number;
}

export interface UsagePoint {
  ts: number;
  tokens: number;
}

export interface UsageLog {
  id: string;
  ts: number | string | null;
  sessionKey: string | null;
  agentId: string | null;
  model: string | null;
  inputTokens: number | null;
  outputTokens: number | null;
  costUsd: number | null;
  latencyMs: number | null;
}

type Entry = Record<string, unknown>;

function entries(answer: unknown, field: string): Entry[] {
  const raw = Array.isArray(answer)
    ? answer
    : typeof answer === 'object' && answer !== null
      ? (answer as Entry)[field]
      : undefined;
  return Array.isArray(raw)
    ? raw.filter((e): e is Entry => typeof e === 'object' && e !== null)
    : [];
}

const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const maybeNum = (v: unknown): number | null =>
  typeof v === 'number' && Number.isFinite(v) ? v : null;
const maybeText = (v: unknown): string | null => (typeof v === 'string' && v !== '' ? v : null);

export function readUsageRows(answer: unknown, group: UsageGroup): UsageRow[] {
  return entries(answer, 'rows').map((row) => ({
    name: maybeText(row[`${group}Id`]) ?? maybeText(row.model) ?? maybeText(row.provider) ?? '—',
    inputTokens: num(row.inputTokens),
    outputTokens: num(row.outputTokens),
    costUsd: num(row.costUsd),
    callCount: num(row.callCount),
  }));
}

export function readUsagePoints(answer: unknown): UsagePoint[] {
  return entries(answer, 'points').map((p) => ({
    ts: num(typeof p.ts === 'string' ? Date.parse(p.ts) : p.ts),
    tokens: num(p.inputTokens) + num(p.outputTokens),
  }));
}

export function readUsageLogs(answer: unknown): UsageLog[] {
  return entries(answer, 'logs').map((l, i) => ({
    id: maybeText(l.id) ?? String(i),
    ts: typeof l.ts === 'number' || typeof l.ts === 'string' ? l.ts : null,
    sessionKey: maybeText(l.sessionKey),
    agentId: maybeText(l.agentId),
    model: maybeText(l.model),
    inputTokens: maybeNum(l.inputTokens),
    outputTokens: maybeNum(l.outputTokens),
    costUsd: maybeNum(l.costUsd),
    latencyMs: maybeNum(l.latencyMs),
  }));
}

export interface UsageTotals {
  inputTokens: number;
  outputTokens: number;
  costUsd: number;
  callCount: number;
}

export function usageTotals(rows: readonly UsageRow[]): UsageTotals {
  return rows.reduce(
    (t, r) => ({
      inputTokens: t.inputTokens + r.inputTokens,
      outputTokens: t.outputTokens + r.outputTokens,
      costUsd: t.costUsd + r.costUsd,
      callCount: t.callCount + r.callCount,
    }),
    { inputTokens: 0, outputTokens: 0, costUsd: 0, callCount: 0 },
  );
}

export const formatUsd = (v: number): string => `$${v.toFixed(4)}`;

export interface CrossCheck {
  deviation: number;
  verdict: '(>5% 异常)' | '(>2% 关注)' | '(正常)';
}

export function crossCheck(
  totals: UsageTotals,
  core: { coreTotalTokens?: unknown; coreCostUsd?: unknown },
): CrossCheck {
  const tokens = totals.inputTokens + totals.outputTokens;
  const coreTokens = num(core.coreTotalTokens);
  const coreCost = num(core.coreCostUsd);
  const tokenGap = coreTokens === 0 ? 0 : Math.abs(tokens - coreTokens) / coreTokens;
  const costGap = coreCost === 0 ? 0 : Math.abs(totals.costUsd - coreCost) / coreCost;
  const deviation = Math.max(tokenGap, costGap);
  const verdict = deviation >= 0.05 ? '(>5% 异常)' : deviation >= 0.02 ? '(>2% 关注)' : '(正常)';
  return { deviation, verdict };
}

export const TREND_WIDTH = 800;
export const TREND_HEIGHT = 80;

/** The SVG polyline points of the trend, scaled to the largest value. */
export function trendPoints(points: readonly UsagePoint[]): string {
  if (points.length === 0) return '';
  const top = Math.max(1, ...points.map((p) => p.tokens));
  const step = points.length > 1 ? TREND_WIDTH / (points.length - 1) : 0;
  return points
    .map(
      (p, i) =>
        `${(i * step).toFixed(1)},${(TREND_HEIGHT - (p.tokens / top) * TREND_HEIGHT).toFixed(1)}`,
    )
    .join(' ');
}

export const USAGE_CSV_HEADER = [
  'ts',
  'sessionKey',
  'agent',
  'model',
  'inputTokens',
  'outputTokens',
  'costUsd',
  'latencyMs',
] as const;

/** The call log as CSV, every field quoted where it must be. */
export function usageCsv(logs: readonly UsageLog[]): string {
  return formatCsv([
    USAGE_CSV_HEADER,
    ...logs.map((l) => [
      l.ts,
      l.sessionKey,
      l.agentId,
      l.model,
      l.inputTokens,
      l.outputTokens,
      l.costUsd,
      l.latencyMs,
    ]),
  ]);
}

export const usageCsvName = (now: number): string => `openclaw-usage-${now}.csv`;
