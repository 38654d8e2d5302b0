// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  addScan,
  applyLinkResult,
  countedOf,
  finishReport,
  shortToken,
  tokensToSend,
} from './scanList';
import type { ScanEntry } from './scanList';

const BOX = 'BOX00000000001';

function scanAll(
  tokens: string[],
  start: ScanEntry[] = [],
): { list: ScanEntry[]; notices: string[] } {
  let list = start;
  const notices: string[] = [];
  for (const t of tokens) {
    const out = addScan(list, t, BOX);
    list = out.list;
    if (out.notice !== undefined) notices.push(out.notice);
  }
  return { list, notices };
}

describe('scan list', () => {
  it.each<
    [string, string[], { tokens: string[]; counted: number; sent: string[]; notices: number }]
  >([
    [
      'new scans go to the top',
      ['A', 'B'],
      { tokens: ['B', 'A'], counted: 2, sent: ['B', 'A'], notices: 0 },
    ],
    [
      'a repeat keeps the first entry counted and sent',
      ['A', 'B', 'A'],
      { tokens: ['B', 'A'], counted: 2, sent: ['B', 'A'], notices: 1 },
    ],
    [
      "the container's own code is neither counted nor sent",
      ['A', BOX],
      { tokens: [BOX, 'A'], counted: 1, sent: ['A'], notices: 0 },
    ],
    [
      "a second scan of the container's code replaces the first",
      [BOX, 'A', BOX],
      { tokens: [BOX, 'A'], counted: 1, sent: ['A'], notices: 0 },
    ],
  ])('%s', (_, scans, want) => {
    const { list, notices } = scanAll(scans);
    expect(list.map((e) => e.token)).toEqual(want.tokens);
    expect(countedOf(list)).toBe(want.counted);
    expect(tokensToSend(list)).toEqual(want.sent);
    expect(notices).toHaveLength(want.notices);
  });

  it('marks skipped entries with the reason and sends only pending ones later', () => {
    const { list } = scanAll(['A', 'B', 'C']);
    const sent = tokensToSend(list);
    const after = applyLinkResult(list, sent, {
      linked: 2,
      skipped: [{ token: 'B', reason: '已装在 X 中' }],
    });
    expect(after).toEqual([
      { token: 'C', state: 'ok', reason: '已收' },
      { token: 'B', state: 'dup', reason: '已装在 X 中' },
      { token: 'A', state: 'ok', reason: '已收' },
    ]);
    expect(countedOf(after)).toBe(2);
    const more = scanAll(['D', 'A'], after);
    expect(more.notices).toHaveLength(1);
    expect(tokensToSend(more.list)).toEqual(['D']);
    expect(countedOf(more.list)).toBe(3);
  });

  it('reports the finish and shortens long tokens', () => {
    expect(finishReport({ linked: 3, skipped: [] })).toBe('装箱完成:成功装入 3 件。');
    expect(finishReport({ linked: 2, skipped: [{ token: 'x', reason: 'y' }] })).toBe(
      '装箱完成:成功装入 2 件,1 件被拦(见列表)。',
    );
    expect(shortToken('1234567890123')).toBe('1234567890…');
    expect(shortToken('123456789012')).toBe('123456789012');
  });
});
