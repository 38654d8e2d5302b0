// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { changeOf } from './change';
import { drill, trail, WORLD } from './geo';
import { channelLabel, countryName, distribution, sumCounts } from './labels';
import { onboardingSteps } from './onboarding';
import { readOverview } from './overview';
import { customPeriod, periodDays, periodLabel, presetPeriod, previousPeriod } from './period';
import { trendView } from './trend';

const NOON = new Date(2026, 2, 15, 12, 0, 0); // 15 March 2026, local time

describe('periods', () => {
  it.each([
    ['today', '2026-03-15', '2026-03-16', '今天', 1],
    ['7d', '2026-03-09', '2026-03-16', '近 7 天', 7],
    ['30d', '2026-02-14', '2026-03-16', '近 30 天', 30],
    ['mtd', '2026-03-01', '2026-03-16', '本月至今', 15],
  ] as const)('%s runs from %s to %s', (preset, from, to, label, days) => {
    const p = presetPeriod(preset, NOON);
    expect(p).toEqual({ preset, from, to });
    expect(periodLabel(p)).toBe(label);
    expect(periodDays(p)).toBe(days);
  });

  it('the previous period has the same length and ends where this one starts', () => {
    expect(previousPeriod(presetPeriod('7d', NOON))).toMatchObject({
      from: '2026-03-02',
      to: '2026-03-09',
    });
    // Across a month end and a leap day.
    const custom = customPeriod('2024-03-01', '2024-03-01');
    expect(custom && previousPeriod(custom)).toMatchObject({
      from: '2024-02-29',
      to: '2024-03-01',
    });
  });

  it.each([
    ['', '2026-03-02', null],
    ['2026-03-02', '', null],
    ['2026-03-05', '2026-03-01', null],
    ['2026-03-01', '2026-03-01', { preset: 'custom', from: '2026-03-01', to: '2026-03-02' }],
    ['2026-12-30', '2026-12-31', { preset: 'custom', from: '2026-12-30', to: '2027-01-01' }],
  ])('custom %j ~ %j gives %j', (start, end, expected) => {
    expect(customPeriod(start, end)).toEqual(expected);
  });

  it('a custom period reads from its first to its last day', () => {
    const p = customPeriod('2026-03-01', '2026-03-10');
    expect(p && periodLabel(p)).toBe('2026-03-01 ~ 2026-03-10');
    expect(p && periodDays(p)).toBe(10);
  });
});

describe('change indicator', () => {
  it.each([
    [0, 0, {}, { kind: 'none' }],
    [5, 0, {}, { kind: 'new' }],
    [150, 100, {}, { kind: 'delta', direction: 'up', text: '50%', tone: 'success' }],
    [50, 100, {}, { kind: 'delta', direction: 'down', text: '50%', tone: 'danger' }],
    [1004, 1000, {}, { kind: 'delta', direction: 'flat', text: '0%', tone: 'neutral' }],
    [
      3,
      6,
      { fallIsGood: true },
      { kind: 'delta', direction: 'down', text: '50%', tone: 'success' },
    ],
    [6, 3, { fallIsGood: true }, { kind: 'delta', direction: 'up', text: '100%', tone: 'danger' }],
    [
      12.5,
      10,
      { absolute: true },
      { kind: 'delta', direction: 'up', text: '2.5pp', tone: 'success' },
    ],
    [3, 0, { absolute: true }, { kind: 'delta', direction: 'up', text: '3.0pp', tone: 'success' }],
    [
      10.3,
      10,
      { absolute: true },
      { kind: 'delta', direction: 'flat', text: '0.3pp', tone: 'neutral' },
    ],
  ])('%d against %d %j', (now, before, options, expected) => {
    expect(changeOf(now, before, options)).toEqual(expected);
  });
});

function days(n: number, count: (i: number) => number = () => 1): { day: string; count: number }[] {
  return Array.from({ length: n }, (_, i) => ({
    day: `2026-01-${String(i + 1).padStart(2, '0')}`,
    count: count(i),
  }));
}

describe('scan trend', () => {
  it('folds 60 daily points into 9 weekly blocks, the last of 4 days', () => {
    const view = trendView(days(60), days(60));
    expect(view.weekly).toBe(true);
    expect(view.caption).toBe('每周扫码次数');
    expect(view.current).toHaveLength(9);
    expect(view.current[0]).toEqual({ day: '2026-01-01', count: 7 });
    expect(view.current[8]?.count).toBe(4);
    expect(view.previous).toHaveLength(9);
  });

  it('keeps 45 points daily', () => {
    const view = trendView(days(45), []);
    expect(view.weekly).toBe(false);
    expect(view.caption).toBe('每日扫码次数');
    expect(view.current).toHaveLength(45);
  });

  it('sums both periods, finds the first peak and scales to the larger series', () => {
    const view = trendView(
      days(5, (i) => [1, 4, 2, 4, 0][i] ?? 0),
      days(5, () => 3),
    );
    expect(view).toMatchObject({ total: 11, previousTotal: 15, changePct: -27, max: 4 });
    expect(view.peak).toEqual({ count: 4, day: '2026-01-02' });
  });

  it('has no change without a previous total and a scale of at least 1', () => {
    const view = trendView(
      days(3, () => 0),
      [],
    );
    expect(view).toMatchObject({ changePct: null, max: 1, total: 0 });
    expect(trendView([], []).peak).toBeNull();
  });
});

describe('labels and distributions', () => {
  it.each([
    ['wechat', '微信'],
    ['dtc_store', '独立站'],
    [undefined, '直接'],
    ['', '直接'],
    ['carrier_pigeon', 'carrier_pigeon'],
  ])('channel %j reads %j', (channel, label) => {
    expect(channelLabel(channel)).toBe(label);
  });

  it.each([
    ['TW', 'zh', '中国台湾'],
    ['HK', 'en', 'Hong Kong, China'],
    ['MO', 'zh', '中国澳门'],
    ['JP', 'zh', '日本'],
    ['DE', 'en', 'Germany'],
    ['ZZZ', 'en', 'ZZZ'],
  ] as const)('country %s in %s is %s', (code, lang, name) => {
    expect(countryName(code, lang)).toBe(name);
  });

  it('orders verdicts as given with others after, shares to one decimal', () => {
    const rows = distribution({ fake: 1, other: 1, pass: 4, suspect: 0 }, [
      'pass',
      'suspect',
      'expired',
      'fake',
    ]);
    expect(rows.map((r) => [r.key, r.label, r.share, r.count])).toEqual([
      ['pass', '通过', 66.7, 4],
      ['fake', '假冒', 16.7, 1],
      ['other', 'other', 16.7, 1],
    ]);
    expect(distribution({}, ['pass'])).toEqual([]);
    expect(distribution(undefined, ['pass'])).toEqual([]);
  });

  it('sums maps, ignoring what is not a number', () => {
    expect(sumCounts({ wechat: 2, web: 3, bad: 'x' })).toBe(5);
    expect(sumCounts(undefined)).toBe(0);
  });
});

describe('map drill-down', () => {
  it('goes from the world to a country to a region, and back by the trail', () => {
    const us = drill(WORLD, { code: 'US', name: 'US' });
    expect(us).toEqual({ level: 'region', country: { code: 'US', name: 'US' } });
    const ca = us && drill(us, { code: 'California', name: 'California' });
    expect(ca?.level).toBe('city');
    expect(ca && drill(ca, { code: 'LA', name: 'LA' })).toBeNull();
    expect(ca && trail(ca).map((p) => p.level)).toEqual(['country', 'region', 'city']);
  });
});

describe('onboarding', () => {
  const none = { overview: null, experiences: 0, campaigns: 0, credentials: [] };

  it('marks the first step not done active and the later ones to do', () => {
    const steps = onboardingSteps({
      ...none,
      overview: { codes: { total: 3, byStatus: { printed: 3 } } },
      campaigns: 1,
    });
    expect(steps.map((s) => [s.key, s.state])).toEqual([
      ['issue', 'done'],
      ['binding', 'active'],
      ['experience', 'todo'],
      ['campaign', 'done'],
      ['profile', 'todo'],
      ['signal', 'todo'],
    ]);
  });

  it.each([
    [[{ platform: 'meta', configured: true }], 'done'],
    [[{ platform: 'meta', configured: false }], 'active'],
    [[{ platform: 'shopify', configured: true }], 'active'],
  ])('ad credentials %j make the signal step %s', (credentials, state) => {
    const steps = onboardingSteps({
      overview: { codes: { total: 1, byStatus: { active: 1 } }, profiles: 2 },
      experiences: 1,
      campaigns: 1,
      credentials,
    });
    expect(steps.at(-1)?.state).toBe(state);
  });
});

describe('overview answer', () => {
  it('reads missing figures as zero and sums status maps', () => {
    const f = readOverview({
      period: { scans: 4, receipts: { byStatus: { approved: 2, pending: 1 } } },
      cumulative: { codes: { total: 9, byStatus: { active: 9 } } },
      series: { scans: [{ day: '2026-01-01', count: 4 }] },
    });
    expect(f.period).toMatchObject({ scans: 4, newCodes: 0, receipts: 3, redemptions: 0 });
    expect(f.previous.scans).toBe(0);
    expect(f.codesTotal).toBe(9);
    expect(f.series.scans).toEqual([{ day: '2026-01-01', count: 4 }]);
    expect(f.series.codes).toEqual([]);
  });
});
