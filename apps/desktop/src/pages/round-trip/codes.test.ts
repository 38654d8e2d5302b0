import { describe, expect, it } from 'vitest';
import type { RoundTripCode } from '@/api/catalogue/loyalty';
import {
  INITIAL_SORT,
  canIssue,
  clampPage,
  faceValue,
  lastSevenDays,
  orderText,
  overview,
  sortCodes,
  statusMeta,
} from './codes';

const code = (id: string, extra: Partial<RoundTripCode> = {}): RoundTripCode => ({
  id,
  code: `RT-${id}`,
  status: 'issued',
  ...extra,
});

describe('repurchase codes', () => {
  it('writes face values and refuses nothing to issue', () => {
    expect(faceValue('fixed', 5)).toBe('-5');
    expect(faceValue('percent', 15)).toBe('15%');
    expect([canIssue('0'), canIssue(''), canIssue('-1'), canIssue('x'), canIssue('0.5')]).toEqual([
      false,
      false,
      false,
      false,
      true,
    ]);
  });

  it('reads the redemption rate over all codes', () => {
    const three = [code('a', { status: 'redeemed' }), code('b'), code('c', { status: 'expired' })];
    expect(overview(three)).toEqual({ all: 3, redeemed: 1, expired: 1, rate: 33 });
    expect(overview([])).toEqual({ all: 0, redeemed: 0, expired: 0, rate: 0 });
  });

  it('counts redemptions per local calendar day, today last', () => {
    const now = new Date(2026, 11, 21, 0, 30);
    const at = (days: number, hour: number) => new Date(2026, 11, 21 - days, hour, 5).toISOString();
    const bars = lastSevenDays(
      [
        code('a', { redeemedAt: at(1, 23) }),
        code('b', { redeemedAt: at(1, 0) }),
        code('c', { redeemedAt: at(0, 0) }),
        code('d', { redeemedAt: at(6, 12) }),
        code('e', { redeemedAt: at(7, 12) }),
        code('f', { redeemedAt: 'not a time' }),
        code('g'),
      ],
      now,
    );
    expect(bars.map((b) => b.label)).toEqual([
      '12/15',
      '12/16',
      '12/17',
      '12/18',
      '12/19',
      '12/20',
      '12/21',
    ]);
    expect(bars.map((b) => b.value)).toEqual([1, 0, 0, 0, 0, 2, 1]);
  });

  it('labels the month change in the bars', () => {
    const bars = lastSevenDays([], new Date(2026, 2, 2, 10));
    expect(bars.map((b) => b.label)).toEqual([
      '2/24',
      '2/25',
      '2/26',
      '2/27',
      '2/28',
      '3/1',
      '3/2',
    ]);
  });

  it('sorts by a time column as text, missing times as empty', () => {
    const rows = [
      code('a', { issuedAt: '2026-12-01T00:00:00Z', redeemedAt: '2026-12-05T00:00:00Z' }),
      code('b', { issuedAt: '2026-12-03T00:00:00Z' }),
      code('c', { issuedAt: '2026-12-02T00:00:00Z', redeemedAt: '2026-12-04T00:00:00Z' }),
    ];
    expect(sortCodes(rows, INITIAL_SORT).map((r) => r.id)).toEqual(['b', 'c', 'a']);
    expect(
      sortCodes(rows, { column: 'redeemedAt', direction: 'ascending' }).map((r) => r.id),
    ).toEqual(['b', 'c', 'a']);
  });

  it('shows orders, statuses and keeps the page within the list', () => {
    expect(orderText(code('a', { orderRef: 'SO-1', redeemedAmount: 99.5 }))).toBe('SO-1 · 99.5');
    expect(orderText(code('a', { orderRef: 'SO-1' }))).toBe('SO-1');
    expect(orderText(code('a'))).toBe('—');
    expect(statusMeta('void')).toEqual({ label: '已作废', color: 'warning' });
    expect(statusMeta('held')).toEqual({ label: 'held', color: 'warning' });
    expect([clampPage(3, 17), clampPage(3, 9), clampPage(3, 0)]).toEqual([3, 2, 1]);
  });
});
