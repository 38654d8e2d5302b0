// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { Suppression } from '@/api/catalogue/compliance';
import {
  buttonSnippet,
  canOptOut,
  entryDetail,
  iframeSnippet,
  matching,
  pageCount,
  pageRows,
  typeLabel,
} from './suppression';

const entry = (identifierValue: string, extra: Partial<Suppression> = {}): Suppression => ({
  id: identifierValue,
  identifierValue,
  ...extra,
});

describe('suppression rules', () => {
  it.each([
    ['email', '邮箱'],
    ['phone', '手机'],
    ['profile', '画像'],
    ['wechat', 'wechat'],
    [undefined, '—'],
  ])('labels type %s as %s', (type, label) => {
    expect(typeLabel(type)).toBe(label);
  });

  it.each([
    ['', '', false],
    ['  ', '\t', false],
    ['a@example.com', '', true],
    ['', ' 138 ', true],
  ])('e-mail %j and phone %j allow adding: %s', (email, phone, ok) => {
    expect(canOptOut(email, phone)).toBe(ok);
  });

  it('finds identifiers whatever the letter case of the term', () => {
    const list = [entry('li.na@example.com'), entry('+8613800138000'), entry('prof_1')];
    expect(matching(list, 'LI.NA@EXAMPLE').map((e) => e.identifierValue)).toEqual([
      'li.na@example.com',
    ]);
    expect(matching(list, ' 138 ')).toHaveLength(1);
    expect(matching(list, '  ')).toHaveLength(3);
    expect(matching(list, 'nobody')).toEqual([]);
  });

  it('pages eight at a time and keeps the page within the list', () => {
    const rows = Array.from({ length: 17 }, (_, i) => i);
    expect(pageCount(17)).toBe(3);
    expect(pageCount(16)).toBe(2);
    expect(pageCount(0)).toBe(1);
    expect(pageRows(rows, 3)).toEqual([16]);
    expect(pageRows(rows, 9)).toEqual([16]);
    expect(pageRows(rows, 0)).toEqual([0, 1, 2, 3, 4, 5, 6, 7]);
  });

  it('tells scope and reason, or a dash for either', () => {
    expect(entryDetail(entry('x', { scope: 'all', reason: '投诉' }))).toBe('范围:all\n原因:投诉');
    expect(entryDetail(entry('x', { reason: ' ' }))).toBe('范围:—\n原因:—');
  });

  it('writes snippets around the opt-out address with the key placeholder kept', () => {
    const base = 'https://api.example.com/api/v1/quilora/opt-out';
    const address = `${base}?pk=<publishable_key>`;
    expect(iframeSnippet(base)).toBe(
      `<iframe src="${address}"\n` +
        '  title="退订 / Unsubscribe" width="100%" height="360"\n' +
        '  style="border:0;max-width:480px"></iframe>',
    );
    const button = buttonSnippet(base);
    expect(button.split('\n')).toHaveLength(3);
    expect(button.split('\n')[1]).toMatch(/border-radius:8px;$/);
    expect(button.replaceAll('\n  ', '')).toBe(
      `<a href="${address}"style="display:inline-block;padding:10px 16px;border-radius:8px;` +
        'background:#be185d;color:#fff;text-decoration:none;font:14px sans-serif">退订 / Unsubscribe</a>',
    );
    // A base that could close the attribute stays inside it.
    expect(iframeSnippet('https://x.example/"><script>')).toContain(
      'src="https://x.example/&quot;&gt;&lt;script&gt;?pk=<publishable_key>"',
    );
  });
});
