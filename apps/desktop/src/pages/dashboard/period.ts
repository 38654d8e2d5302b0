// The reporting period: local calendar days, `to` exclusive.

export type Preset = 'today' | '7d' | '30d' | 'mtd' | 'custom';

export interface Period {
  preset: Preset;
  from: string;
  to: string;
}

export const PRESETS: readonly { preset: Exclude<Preset, 'custom'>; label: string }[] = [
  { preset: 'today', label: '今天' },
  { preset: '7d', label: '近 7 天' },
  { preset: '30d', label: '近 30 天' },
  { preset: 'mtd', label: '本月至今' },
];

const DAY_MS = 86_400_000;

function pad(n: number): string {
  return String(n).padStart(2, '0');
}

export function localDay(d: Date): string {
  return `${String(d.getFullYear())}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

function parseDay(day: string): Date {
  const [y = 0, m = 1, d = 1] = day.split('-').map(Number);
  return new Date(y, m - 1, d);
}

/** Days are added on the calendar, so a daylight-saving change moves nothing. */
export function addDays(day: string, n: number): string {
  const d = parseDay(day);
  d.setDate(d.getDate() + n);
  return localDay(d);
}

export function presetPeriod(preset: Exclude<Preset, 'custom'>, now: Date): Period {
  const today = localDay(now);
  const tomorrow = addDays(today, 1);
  const from =
    preset === 'today'
      ? today
      : preset === '7d'
        ? addDays(tomorrow, -7)
        : preset === '30d'
          ? addDays(tomorrow, -30)
          : `${today.slice(0, 8)}01`;
  return { preset, from, to: tomorrow };
}

/** A chosen range from `start` to `end`, both included; none while it cannot be applied. */
export function customPeriod(start: string, end: string): Period | null {
  if (start === '' || end === '' || start > end) return null;
  return { preset: 'custom', from: start, to: addDays(end, 1) };
}

export function periodLabel(p: Period): string {
  const preset = PRESETS.find((x) => x.preset === p.preset);
  return preset ? preset.label : `${p.from} ~ ${addDays(p.to, -1)}`;
}

export function periodDays(p: Pick<Period, 'from' | 'to'>): number {
  const ms = parseDay(p.to).getTime() - parseDay(p.from).getTime();
  return Math.max(1, Math.round(ms / DAY_MS));
}

/** The period of equal length that ends where `p` starts. */
export function previousPeriod(p: Period): Period {
  return { preset: 'custom', from: addDays(p.from, -periodDays(p)), to: p.from };
}
