// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { formatValue } from './format';

describe('formatValue', () => {
  it.each([
    [undefined, '—'],
    [null, '—'],
    ['', '—'],
    ['深圳', '深圳'],
    [0, '0'],
    [false, 'false'],
    [['a', 2, null], 'a、2、—'],
    [[], '—'],
    [{}, '—'],
    [{ os: 'iOS', v: 17 }, 'os:iOS · v:17'],
    [{ a: { b: 1, c: 'x' }, d: [1, 2] }, 'a:(b:1,c:x) · d:1、2'],
    [{ a: { b: { c: 1 } } }, 'a:(b:(c:1))'],
  ])('%j reads %s', (value, text) => {
    expect(formatValue(value)).toBe(text);
  });
});
