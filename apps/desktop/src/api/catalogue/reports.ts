import { call, callRaw, type CallOptions, type JsonObject } from './request';

/** A period of local dates "YYYY-MM-DD"; `to` is exclusive. */
export interface ReportPeriod {
  from: string;
  to: string;
}

export interface DayCount {
  day: string;
  count: number;
}

/** Overview figures; their shape depends on whether a period was asked for. */
export interface ReportOverview {
  codes?: { total: number; byStatus: Partial<Record<string, number>> };
  profiles?: number;
  [field: string]: unknown;
}

export interface TrendQuery extends ReportPeriod {
  metric: string;
}

export interface MatchRate {
  matchRate: number;
  matched: number;
  sent: number;
  [field: string]: unknown;
}

export interface LivePulse {
  last1h?: JsonObject;
  last24h?: JsonObject;
  recentScans?: { token: string; channel?: string; ts: string | number }[];
  [field: string]: unknown;
}

export interface Insights {
  insights?: { kind: string; text: string }[];
  [field: string]: unknown;
}

export type GeoLevel = 'country' | 'region' | 'city';

export interface GeoQuery extends Partial<ReportPeriod> {
  level: GeoLevel;
  country?: string;
  region?: string;
}

export interface GeoBuckets {
  level: GeoLevel;
  buckets: { code: string; name: string; count: number; lat?: number; lon?: number }[];
  [field: string]: unknown;
}

export interface ReportExportQuery extends Partial<ReportPeriod> {
  kind: 'trend' | 'match-rate';
  metric?: string;
}

/** Overview for `period`, or the all-time summary without one. */
export function getReportOverview(
  period?: ReportPeriod,
  options?: CallOptions,
): Promise<ReportOverview> {
  const query = period ? { from: period.from, to: period.to } : undefined;
  return call('GET', '/quilora/reports/overview', { query, options });
}

/** The daily series of `metric` (the dashboard asks for "scans"). */
export function getReportTrend(query: TrendQuery, options?: CallOptions): Promise<DayCount[]> {
  const { metric, from, to } = query;
  return call('GET', '/quilora/reports/trend', { query: { metric, from, to }, options });
}

export function getMatchRate(
  period: Partial<ReportPeriod> = {},
  options?: CallOptions,
): Promise<MatchRate> {
  return call('GET', '/quilora/reports/match-rate', {
    query: { from: period.from, to: period.to },
    options,
  });
}

export function getLivePulse(options?: CallOptions): Promise<LivePulse> {
  return call('GET', '/quilora/reports/live', { options });
}

export function getInsights(options?: CallOptions): Promise<Insights> {
  return call('GET', '/quilora/reports/insights', { options });
}

export function getGeoReport(query: GeoQuery, options?: CallOptions): Promise<GeoBuckets> {
  const { level, country, region, from, to } = query;
  return call('GET', '/quilora/reports/geo', {
    query: { level, country, region, from, to },
    options,
  });
}

/** A report as CSV text. */
export async function exportReportCsv(
  query: ReportExportQuery,
  options?: CallOptions,
): Promise<string> {
  const { kind, metric, from, to } = query;
  const response = await callRaw('GET', '/quilora/reports/export', {
    query: { kind, metric, from, to },
    options,
  });
  return response.text();
}
