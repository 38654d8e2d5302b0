// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { deliveryStatus, listSummary, parseQuota, usageView } from './devportal';

describe('usage cell', () => {
  it.each([
    [{ mode: 'live', usedToday: 79, dailyLimit: 100 }, 'accent'],
    [{ mode: 'live', usedToday: 80, dailyLimit: 100 }, 'warning'],
    [{ mode: 'live', usedToday: 99, dailyLimit: 100 }, 'warning'],
    [{ mode: 'live', usedToday: 100, dailyLimit: 100 }, 'danger'],
    [{ mode: 'live', usedToday: 130, dailyLimit: 100 }, 'danger'],
    [{ mode: 'live', dailyLimit: 5 }, 'accent'],
  ] as const)('%o is drawn %s', (key, tone) => {
    const view = usageView(key);
    expect(view.kind).toBe('bar');
    if (view.kind === 'bar') expect(view.tone).toBe(tone);
  });

  it('no limit and sandbox keys draw no bar', () => {
    expect(usageView({ mode: 'live', usedToday: 5, dailyLimit: null }).kind).toBe('unlimited');
    expect(usageView({ mode: 'live', usedToday: 5, dailyLimit: 0 }).kind).toBe('unlimited');
    expect(usageView({ mode: 'sandbox', usedToday: 5, dailyLimit: 10 }).kind).toBe('sandbox');
  });
});

describe('quota field', () => {
  it.each([
    ['', { limit: 0 }],
    ['  ', { limit: 0 }],
    ['0', { limit: 0 }],
    [' 250 ', { limit: 250 }],
  ])('%j reads as %o', (text, expected) => {
    expect(parseQuota(text)).toEqual(expected);
  });

  it.each(['-1', '1.5', 'abc', '1e3', '99999999999999999999'])(
    '%j is refused, not read as "no limit"',
    (text) => {
      expect(parseQuota(text)).toHaveProperty('error');
    },
  );
});

it('summaries and delivery colours', () => {
  expect(listSummary(['a'])).toBe('a');
  expect(listSummary(['a', 'b', 'c'])).toBe('a +2');
  expect(listSummary([])).toBe('—');
  expect(deliveryStatus('delivered').color).toBe('success');
  expect(deliveryStatus('failed').color).toBe('danger');
  expect(deliveryStatus('pending').color).toBe('warning');
  expect(deliveryStatus('queued')).toEqual({ label: 'queued', color: 'default' });
});
