// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { BatchSummary } from '@/api/catalogue/codes';
import { clampPage, compareValues, pageCount, rateText, sortBatches, statusMix } from './history';

function batch(batchId: string, count: number, createdAt: string): BatchSummary {
  return { batchId, segmentPrefix: 'A1', count, byStatus: {}, activatedRate: 0, createdAt };
}

describe('batch history', () => {
  it('compares numbers as numbers and everything else as text', () => {
    expect(compareValues(9, 10)).toBeLessThan(0);
    expect(compareValues('9', '10')).toBeGreaterThan(0);
    expect(compareValues(undefined, 'a')).toBeLessThan(0);
  });

  it('sorts both ways by count and creation time', () => {
    const rows = [
      batch('a', 5, '2026-01-02'),
      batch('b', 20, '2026-01-01'),
      batch('c', 1, '2026-01-03'),
    ];
    const ids = (sorted: BatchSummary[]): string[] => sorted.map((b) => b.batchId);
    expect(ids(sortBatches(rows, { column: 'count', direction: 'descending' }))).toEqual([
      'b',
      'a',
      'c',
    ]);
    expect(ids(sortBatches(rows, { column: 'count', direction: 'ascending' }))).toEqual([
      'c',
      'a',
      'b',
    ]);
    expect(ids(sortBatches(rows, { column: 'createdAt', direction: 'descending' }))).toEqual([
      'c',
      'a',
      'b',
    ]);
  });

  it.each([
    [0, 1],
    [8, 1],
    [17, 3],
  ])('%i batches make %i pages', (n, pages) => {
    expect(pageCount(n)).toBe(pages);
  });

  it('keeps the page within the page count', () => {
    expect(clampPage(5, 3)).toBe(3);
    expect(clampPage(0, 3)).toBe(1);
  });

  it('lists only statuses with codes, in display order', () => {
    expect(statusMix({ void: 1, printed: 0, active: 3, other: 2 })).toMatchObject([
      { label: '已激活', count: 3 },
      { label: '已作废', count: 1 },
    ]);
    expect(statusMix(undefined)).toEqual([]);
  });

  it.each([
    [0.376, '38%'],
    [1, '100%'],
    [undefined, '—'],
  ])('rate %s reads %s', (rate, text) => {
    expect(rateText(rate)).toBe(text);
  });
});
