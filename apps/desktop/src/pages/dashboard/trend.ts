// The scan trend: daily points, folded into weeks when a period is long.
import type { DayCount } from '@/api/catalogue/reports';

const WEEKLY_ABOVE = 45;

export interface TrendView {
  weekly: boolean;
  caption: string;
  current: DayCount[];
  previous: DayCount[];
  total: number;
  previousTotal: number;
  /** Rounded percentage change; none without a previous total. */
  changePct: number | null;
  peak: { count: number; day: string } | null;
  /** The scale of the bars: the largest value of both series, at least 1. */
  max: number;
}

function weeks(points: readonly DayCount[]): DayCount[] {
  const out: DayCount[] = [];
  for (let i = 0; i < points.length; i += 7) {
    const block = points.slice(i, i + 7);
    out.push({
      day: block[0]?.day ?? '',
      count: block.reduce((sum, p) => sum + p.count, 0),
    });
  }
  return out;
}

function sum(points: readonly DayCount[]): number {
  return points.reduce((s, p) => s + p.count, 0);
}

/** "MM-DD" of a "YYYY-MM-DD" day. */
export function monthDay(day: string): string {
  return day.length >= 10 ? day.slice(5, 10) : day;
}

export function trendView(current: readonly DayCount[], previous: readonly DayCount[]): TrendView {
  const weekly = current.length > WEEKLY_ABOVE;
  const cur = weekly ? weeks(current) : [...current];
  const prev = weekly ? weeks(previous) : [...previous];
  const total = sum(current);
  const previousTotal = sum(previous);
  let peak: TrendView['peak'] = null;
  for (const p of cur)
    if (peak === null || p.count > peak.count) peak = { count: p.count, day: p.day };
  return {
    weekly,
    caption: weekly ? '每周扫码次数' : '每日扫码次数',
    current: cur,
    previous: prev,
    total,
    previousTotal,
    changePct:
      previousTotal > 0 ? Math.round(((total - previousTotal) / previousTotal) * 100) : null,
    peak,
    max: Math.max(1, ...cur.map((p) => p.count), ...prev.map((p) => p.count)),
  };
}
