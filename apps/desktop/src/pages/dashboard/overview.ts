// The overview answer read into the figures the page shows; anything the
// backend leaves out counts as zero.
import type { DayCount, ReportOverview } from '@/api/catalogue/reports';
import { sumCounts } from './labels';

export interface PeriodFigures {
  newCodes: number;
  scans: number;
  newProfiles: number;
  anomalies: number;
  registrations: number;
  newSegments: number;
  receipts: number;
  redemptions: number;
  conversions: number;
  byVerdict: Partial<Record<string, number>>;
}

export interface OverviewFigures {
  period: PeriodFigures;
  previous: PeriodFigures;
  codesTotal: number;
  codesByStatus: Partial<Record<string, number>>;
  profilesTotal: number;
  campaigns: number;
  giftCardBalance: number;
  series: { codes: DayCount[]; scans: DayCount[]; profiles: DayCount[]; anomalies: DayCount[] };
}

type Loose = Record<string, unknown>;

function obj(v: unknown): Loose {
  return v !== null && typeof v === 'object' && !Array.isArray(v) ? (v as Loose) : {};
}

function num(v: unknown): number {
  return typeof v === 'number' && Number.isFinite(v) ? v : 0;
}

function counts(v: unknown): Partial<Record<string, number>> {
  const out: Partial<Record<string, number>> = {};
  for (const [k, n] of Object.entries(obj(v))) if (typeof n === 'number') out[k] = n;
  return out;
}

function series(v: unknown): DayCount[] {
  if (!Array.isArray(v)) return [];
  return v
    .map(obj)
    .map((p) => ({ day: typeof p.day === 'string' ? p.day : '', count: num(p.count) }));
}

function figures(v: unknown): PeriodFigures {
  const p = obj(v);
  return {
    newCodes: num(p.newCodes),
    scans: num(p.scans),
    newProfiles: num(p.newProfiles),
    anomalies: num(p.anomalies),
    registrations: num(p.registrations),
    newSegments: num(p.newSegments),
    receipts: sumCounts(obj(p.receipts).byStatus),
    redemptions: sumCounts(obj(p.redemptions).byStatus),
    conversions: sumCounts(obj(p.conversions).byStatus),
    byVerdict: counts(obj(p.verifications).byVerdict),
  };
}

export function readOverview(report: ReportOverview): OverviewFigures {
  const cumulative = obj(report.cumulative);
  const codes = obj(cumulative.codes);
  const s = obj(report.series);
  return {
    period: figures(report.period),
    previous: figures(report.previous),
    codesTotal: num(codes.total),
    codesByStatus: counts(codes.byStatus),
    profilesTotal: num(cumulative.profiles),
    campaigns: num(cumulative.campaigns),
    giftCardBalance: num(obj(cumulative.giftCards).outstandingBalance),
    series: {
      codes: series(s.codes),
      scans: series(s.scans),
      profiles: series(s.profiles),
      anomalies: series(s.anomalies),
    },
  };
}
