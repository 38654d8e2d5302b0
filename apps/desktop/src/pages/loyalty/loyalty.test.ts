import { describe, expect, it } from 'vitest';
import {
  addCard,
  cardStatusColor,
  countBars,
  overviewFigures,
  pointsOf,
  rewardTypeLabel,
  sumCounts,
  voidedRow,
} from './loyalty';

describe('loyalty rules', () => {
  it('reads points fields with their fallback', () => {
    expect([pointsOf('', 0), pointsOf('abc', 1), pointsOf('25', 1), pointsOf(' 7 ', 0)]).toEqual([
      0, 1, 25, 7,
    ]);
  });

  it('sums and charts status maps, unknown ones staying unknown', () => {
    expect(sumCounts({ active: 5, void: 1 })).toBe(6);
    expect(sumCounts({})).toBe(0);
    expect(sumCounts(undefined)).toBeUndefined();
    expect(countBars({ fulfilled: 6, pending: 2 })).toEqual([
      { label: 'fulfilled', value: 6 },
      { label: 'pending', value: 2 },
    ]);
    expect(
      overviewFigures({
        giftCards: { byStatus: { active: 5 }, outstandingBalance: 25000 },
        redemptions: { byStatus: { fulfilled: 6 } },
      }),
    ).toEqual({
      giftCardsByStatus: { active: 5 },
      outstandingBalance: 25000,
      redemptionsByStatus: { fulfilled: 6 },
    });
    expect(overviewFigures(null)).toEqual({});
  });

  it('keeps one row per card, newest first, a lookup replacing an issued row', () => {
    let rows = addCard([], { code: 'A', balance: 100, status: 'active' }, '发卡');
    rows = addCard(rows, { code: 'B', balance: 100, status: 'active' }, '批量');
    rows = addCard(rows, { code: 'A', balance: 80, status: 'active' }, '查询');
    const [, second] = rows;
    if (!second) throw new Error('two rows expected');
    expect(rows.map((r) => [r.code, r.source, r.balance])).toEqual([
      ['A', '查询', 80],
      ['B', '批量', 100],
    ]);
    expect(voidedRow(second, { balance: 0 })).toMatchObject({
      code: 'B',
      status: 'void',
      balance: 0,
      source: '批量',
    });
    expect(voidedRow(second, { status: 'cancelled' }).status).toBe('cancelled');
  });

  it.each([
    ['void', 'danger'],
    ['已作废', 'danger'],
    ['Cancelled', 'danger'],
    ['ACTIVE', 'success'],
    ['issued', 'success'],
    ['生效中', 'success'],
    ['pending_delivery', 'warning'],
    ['待送达', 'warning'],
    ['redeemed', 'default'],
    [undefined, 'default'],
  ])('colours a card status %s as %s', (status, color) => {
    expect(cardStatusColor(status)).toBe(color);
  });

  it('labels reward types, unknown ones raw', () => {
    expect([rewardTypeLabel('store_credit'), rewardTypeLabel('nft')]).toEqual(['余额', 'nft']);
  });
});
