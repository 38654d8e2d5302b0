// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { categoryOf, mergeCategories } from './categories';
import { actionLink, badgeText, detailEntries, relativeTime } from './format';
import { SeenIds, countAfterRead, putAtHead } from './state';
import type { Notification } from './types';

const NOW = Date.parse('2026-12-20T12:00:00Z');
const ago = (ms: number): string => new Date(NOW - ms).toISOString();
const MIN = 60_000;
const HOUR = 60 * MIN;

describe('relative time', () => {
  it.each([
    [ago(0), '刚刚'],
    [ago(MIN - 1), '刚刚'],
    [ago(MIN), '1 分钟前'],
    [ago(59 * MIN + 59_999), '59 分钟前'],
    [ago(60 * MIN), '1 小时前'],
    [ago(90 * MIN), '1 小时前'],
    [ago(24 * HOUR - 1), '23 小时前'],
    [ago(24 * HOUR), '1 天前'],
    [ago(49 * HOUR), '2 天前'],
    [NOW - 5 * MIN, '5 分钟前'],
    ['', ''],
    ['not a date', ''],
  ])('%s → "%s"', (at, text) => {
    expect(relativeTime(at, NOW)).toBe(text);
  });
});

describe('the "前往处理" target', () => {
  it.each([
    [{ link: '/codes/ABC' }, { kind: 'route', to: '/codes/ABC' }],
    [{ url: '/issue?tab=all' }, { kind: 'route', to: '/issue?tab=all' }],
    [{ link: 'https://example.com/x' }, { kind: 'external', href: 'https://example.com/x' }],
    [{ url: 'http://example.com' }, { kind: 'external', href: 'http://example.com/' }],
    [
      { link: '/a', url: 'https://b.example' },
      { kind: 'route', to: '/a' },
    ],
    [{ link: 'javascript:alert(1)' }, undefined],
    [{ link: ' JavaScript:alert(1)' }, undefined],
    [{ link: 'data:text/html,<b>x</b>' }, undefined],
    [{ link: '//evil.example/path' }, undefined],
    [{ link: '/\\evil.example' }, undefined],
    [{ link: 'orvane-launcher://product/x' }, undefined],
    [{ link: 'codes/relative' }, undefined],
    [{ link: 42 }, undefined],
    [{}, undefined],
    [undefined, undefined],
  ])('%o → %o', (data, link) => {
    expect(actionLink(data)).toEqual(link);
  });

  it('lists every other data entry as a detail', () => {
    expect(
      detailEntries({ link: '/x', url: 'y', batch: 'B-1', count: 3, nested: { a: 1 } }),
    ).toEqual([
      ['batch', 'B-1'],
      ['count', '3'],
      ['nested', '{"a":1}'],
    ]);
  });
});

describe('categories', () => {
  it.each([
    [{ category: 'health', type: 'integrations.sync' }, 'health'],
    [{ category: 'nope', type: 'integrations.shopify.failed' }, 'integrations'],
    [{ type: 'agent' }, 'agent'],
    [{ type: 'unknown.thing' }, undefined],
    [{ type: '' }, undefined],
  ])('%o is tagged %s', (n, key) => {
    expect(categoryOf(n)?.key).toBe(key);
  });

  it('configured entries replace defaults of the same key', () => {
    const merged = mergeCategories([
      { key: 'system', labelKey: 'x', fallback: '内部', color: '#000', background: '#fff' },
    ]);
    expect(merged).toHaveLength(19);
    expect(categoryOf({ type: 'system.boot' }, merged)?.fallback).toBe('内部');
  });
});

describe('bell state', () => {
  const n = (id: string, isRead = false): Notification => ({
    id,
    title: id,
    body: '',
    type: 'system',
    isRead,
    createdAt: '',
  });

  it('keeps one entry per id, newest first, within the limit', () => {
    let list = [n('a'), n('b')];
    list = putAtHead(list, n('b', true), 50);
    expect(list.map((m) => [m.id, m.isRead])).toEqual([
      ['b', true],
      ['a', false],
    ]);
    list = Array.from({ length: 60 }, (_, i) => n(String(i))).reduce<Notification[]>(
      (acc, m) => putAtHead(acc, m, 50),
      [],
    );
    expect(list).toHaveLength(50);
    expect(list[0]?.id).toBe('59');
  });

  it('remembers at most the capacity of seen ids, forgetting the oldest', () => {
    const seen = new SeenIds(3);
    expect(['a', 'b', 'a', 'c', 'd'].map((id) => seen.add(id))).toEqual([
      true,
      true,
      false,
      true,
      true,
    ]);
    expect(seen.size).toBe(3);
    expect(seen.has('a')).toBe(false);
    expect(seen.add('a')).toBe(true);
  });

  it('only an unread notification lowers the count, never below zero', () => {
    expect(countAfterRead(3, { isRead: false })).toBe(2);
    expect(countAfterRead(3, { isRead: true })).toBe(3);
    expect(countAfterRead(0, { isRead: false })).toBe(0);
  });

  it.each([
    [0, '0'],
    [99, '99'],
    [100, '99+'],
    [120, '99+'],
  ])('badge for %i reads %s', (count, text) => {
    expect(badgeText(count)).toBe(text);
  });
});
