import { describe, expect, it } from 'vitest';
import type { Receipt } from '@/api/catalogue/receipts';
import {
  INITIAL_SORT,
  clampPage,
  decided,
  pageQuery,
  pageRows,
  probedPage,
  receiptTrail,
  riskTone,
  sortReceipts,
  statusInfo,
  trailText,
  summaryLine,
} from './receipts';

const receipt = (id: string, extra: Partial<Receipt> = {}): Receipt => ({
  id,
  status: 'review',
  ...extra,
});

describe('receipt reading', () => {
  it.each([
    ['review', '待复核', 'warning'],
    ['verified', '已通过', 'success'],
    ['rejected', '已驳回', 'danger'],
    ['pending', '处理中', 'default'],
    ['escalated', 'escalated', 'default'],
  ])('status %s reads %s in %s', (status, label, tone) => {
    expect(statusInfo(status)).toEqual({ label, tone });
  });

  it.each<[number | undefined, string]>([
    [undefined, 'default'],
    [60, 'danger'],
    [59, 'warning'],
    [30, 'warning'],
    [29, 'success'],
    [0, 'success'],
  ])('risk %s is %s', (score, tone) => {
    expect(riskTone(score)).toBe(tone);
  });

  it('summarises the first three parsed fields', () => {
    expect(
      summaryLine(
        receipt('r', {
          parsed: { merchant: '茶语', total: 12.5, items: ['a', 'b'], store: '不显示' },
        }),
      ),
    ).toBe('merchant: 茶语 · total: 12.5 · items: a、b');
    expect(summaryLine(receipt('r', { parsed: { meta: { a: 1 } } }))).toBe('meta: a:1');
    expect(summaryLine(receipt('r', { parsed: {} }))).toBe('无解析字段');
    expect(summaryLine(receipt('r'))).toBe('无解析字段');
  });
});

describe('sorting and paging', () => {
  const list = [
    receipt('a', { fraudScore: 80, ts: '2026-12-01T00:00:00Z' }),
    receipt('b', { ts: '2026-12-03T00:00:00Z' }),
    receipt('c', { fraudScore: 20, ts: '2026-12-02T00:00:00Z' }),
  ];
  const ids = (rs: Receipt[]): string[] => rs.map((r) => r.id);

  it('sorts by risk, highest first, a missing score last', () => {
    expect(ids(sortReceipts(list, INITIAL_SORT))).toEqual(['a', 'c', 'b']);
    expect(ids(sortReceipts(list, { column: 'risk', direction: 'ascending' }))).toEqual([
      'b',
      'c',
      'a',
    ]);
  });

  it('sorts by time', () => {
    expect(ids(sortReceipts(list, { column: 'time', direction: 'descending' }))).toEqual([
      'b',
      'c',
      'a',
    ]);
    expect(ids(sortReceipts(list, { column: 'time', direction: 'ascending' }))).toEqual([
      'a',
      'c',
      'b',
    ]);
  });

  it('shows pages of 8 and keeps the page within the list', () => {
    const many = Array.from({ length: 17 }, (_, i) => i);
    expect(pageRows(many, 3)).toEqual([16]);
    expect(clampPage(3, 17)).toBe(3);
    expect(clampPage(3, 16)).toBe(2);
    expect(clampPage(3, 0)).toBe(1);
  });

  it('offers a next page only when 9 rows came back', () => {
    const nine = Array.from({ length: 9 }, (_, i) => i);
    expect(probedPage(nine)).toEqual({ rows: nine.slice(0, 8), hasNext: true });
    expect(probedPage(nine.slice(0, 8))).toEqual({ rows: nine.slice(0, 8), hasNext: false });
  });

  it('asks for 9 rows from (page - 1) × 8, leaving the status out for "all"', () => {
    expect(pageQuery('all', 1)).toEqual({ limit: 9, offset: 0 });
    expect(pageQuery('rejected', 3)).toEqual({ status: 'rejected', limit: 9, offset: 16 });
  });

  it('marks a looked-up copy with the decision', () => {
    expect(decided(receipt('r'), 'approve')).toMatchObject({ status: 'verified' });
    expect(decided(receipt('r'), 'reject', '重复')).toMatchObject({
      status: 'rejected',
      rejectReason: '重复',
    });
  });
});

describe('receipt trail', () => {
  it('reads the steps and says what each did', () => {
    const trail = receiptTrail({
      id: 'r1',
      status: 'verified',
      trail: [
        { action: 'submitted', detail: { fraudScore: 72 }, actor: 'consumer', ts: 't0' },
        { action: 'submitted', detail: { fraudScore: null }, actor: 'consumer', ts: 't0' },
        { action: 'approve', detail: { decision: 'approve' }, actor: 'u1', ts: 't1' },
        { action: 'reward', detail: { reward: 'coupon_10' }, actor: 'u1', ts: 't1' },
        { action: 'conversion', detail: { status: 'suppressed' }, actor: 'u1', ts: 't1' },
        { action: 'conversion', detail: { status: 'later' }, actor: 'u1', ts: 't1' },
        { action: 'tag', detail: { tag: 'receipt_verified' }, actor: 'u1', ts: 't1' },
        { action: 'reject', detail: { reason: '金额不符' }, actor: 'u1', ts: 't2' },
        { action: 'reject', detail: 'odd', actor: 'u1', ts: 't2' },
        { action: 'archived' },
        { detail: {} },
        'text',
      ],
    });
    expect(trail.map(trailText)).toEqual([
      '提交 · 风险分 72',
      '提交 · 未评分',
      '通过',
      '发放奖励 · coupon_10',
      '广告回灌 · 未回灌(已退订或在抑制名单)',
      '广告回灌 · later',
      '画像打标 · receipt_verified',
      '驳回 · 金额不符',
      '驳回',
      'archived',
    ]);
    expect(trail.at(-1)).toEqual({ action: 'archived', detail: {}, actor: '', ts: '' });
    expect(receiptTrail({ id: 'r2', status: 'review' })).toEqual([]);
  });
});
