import { describe, expect, it } from 'vitest';
import type { SegmentRules } from '@/api/catalogue/profiles';
import {
  EMPTY_FORM,
  buildRules,
  formFromRules,
  ruleText,
  withCommonTag,
  type ConditionForm,
  type RuleForm,
} from './rules';

const form = (extra: Partial<RuleForm>): RuleForm => ({ ...EMPTY_FORM, ...extra });
const one = (c: ConditionForm): RuleForm => form({ conditions: [c] });

describe('building the rules that are sent', () => {
  it.each<[string, ConditionForm, SegmentRules['attrs']]>([
    [
      'gt with a blank value sends no value',
      { path: 'price', op: 'gt', value: '  ' },
      [{ path: 'price', op: 'gt' }],
    ],
    [
      'gte reads the number',
      { path: ' a.b ', op: 'gte', value: ' 2.5 ' },
      [{ path: 'a.b', op: 'gte', value: 2.5 }],
    ],
    [
      'lte reads other number forms',
      { path: 'n', op: 'lte', value: '1e3' },
      [{ path: 'n', op: 'lte', value: 1000 }],
    ],
    [
      'in splits, trims, drops empties and reads decimals',
      { path: 'x', op: 'in', value: '1, a, ,2.5' },
      [{ path: 'x', op: 'in', value: [1, 'a', 2.5] }],
    ],
    [
      'in keeps non-decimal number forms as text',
      { path: 'x', op: 'in', value: '1e3,-4' },
      [{ path: 'x', op: 'in', value: ['1e3', -4] }],
    ],
    [
      'eq with a blank value sends the empty text',
      { path: 'city', op: 'eq', value: ' ' },
      [{ path: 'city', op: 'eq', value: '' }],
    ],
    [
      'eq reads a decimal',
      { path: 'n', op: 'eq', value: '-3' },
      [{ path: 'n', op: 'eq', value: -3 }],
    ],
    [
      'ne keeps text',
      { path: 'city', op: 'ne', value: ' 上海 ' },
      [{ path: 'city', op: 'ne', value: '上海' }],
    ],
    [
      'contains keeps text',
      { path: 'f', op: 'contains', value: '茶饮' },
      [{ path: 'f', op: 'contains', value: '茶饮' }],
    ],
    [
      'exists sends no value',
      { path: 'f', op: 'exists', value: 'ignored' },
      [{ path: 'f', op: 'exists' }],
    ],
    ['a blank path drops the condition', { path: '  ', op: 'eq', value: 'x' }, undefined],
  ])('%s', (_name, condition, attrs) => {
    const built = buildRules(one(condition));
    expect(built.error).toBeUndefined();
    expect(built.rules.attrs).toEqual(attrs);
  });

  it('refuses a comparison whose value is not a number, naming the condition', () => {
    for (const op of ['gt', 'gte', 'lt', 'lte'] as const) {
      const built = buildRules(one({ path: 'price', op, value: 'abc' }));
      expect(built.error).toMatch(/^属性条件「price」的「.+」需要数字值$/);
      // The preview still shows what was typed.
      expect(ruleText(built.rules)).toContain('abc');
    }
  });

  it('includes tag lists only when not empty, entries trimmed', () => {
    expect(buildRules(form({ all: [' vip ', ''], any: [], none: ['  '] })).rules).toEqual({
      tags: { all: ['vip'] },
    });
    expect(buildRules(form({ none: ['at_risk'] })).rules).toEqual({ tags: { none: ['at_risk'] } });
  });

  it('sends an empty object for no tags and no conditions', () => {
    expect(buildRules(EMPTY_FORM)).toEqual({ rules: {} });
    expect(buildRules(form({ conditions: [{ path: '', op: 'eq', value: '' }] }))).toEqual({
      rules: {},
    });
  });
});

describe('rule text', () => {
  it.each<[SegmentRules | undefined, string]>([
    [undefined, '无规则(全体)'],
    [{}, '无规则(全体)'],
    [{ tags: { all: ['vip', 'R5'] } }, '含全部[vip/R5]'],
    [
      { tags: { all: ['a'], any: ['b', 'c'], none: ['d'] }, attrs: [{ path: 'x', op: 'exists' }] },
      '含全部[a] · 任一含[b/c] · 排除[d] · x 存在',
    ],
    [
      {
        attrs: [
          { path: 'lastBasket.itemCount', op: 'gte', value: 2 },
          { path: 'city', op: 'in', value: ['上海', 1] },
          { path: 'f', op: 'contains', value: '茶饮' },
          { path: 'n', op: 'ne', value: 0 },
          { path: 'p', op: 'lt', value: 9 },
        ],
      },
      'lastBasket.itemCount ≥ 2 · city ∈ 上海, 1 · f ⊇ 茶饮 · n ≠ 0 · p < 9',
    ],
    [{ tags: { any: [] } }, '无规则(全体)'],
  ])('%j reads %s', (rules, text) => {
    expect(ruleText(rules)).toBe(text);
  });
});

describe('the form of stored rules', () => {
  it('holds values as texts, lists joined by ", "', () => {
    expect(
      formFromRules({
        tags: { any: ['R5'] },
        attrs: [
          { path: 'x', op: 'in', value: [1, 'a', 2.5] },
          { path: 'y', op: 'gte', value: 3 },
          { path: 'z', op: 'exists' },
        ],
      }),
    ).toEqual({
      all: [],
      any: ['R5'],
      none: [],
      conditions: [
        { path: 'x', op: 'in', value: '1, a, 2.5' },
        { path: 'y', op: 'gte', value: '3' },
        { path: 'z', op: 'exists', value: '' },
      ],
    });
  });

  it('round-trips through the builder', () => {
    const rules: SegmentRules = {
      tags: { all: ['vip'], none: ['at_risk'] },
      attrs: [
        { path: 'x', op: 'in', value: [1, 'a'] },
        { path: 'city', op: 'eq', value: '上海' },
      ],
    };
    expect(buildRules(formFromRules(rules)).rules).toEqual(rules);
  });

  it('adds a common tag to "any" once', () => {
    const once = withCommonTag(EMPTY_FORM, 'vip');
    expect(once.any).toEqual(['vip']);
    expect(withCommonTag(once, 'vip')).toBe(once);
  });
});
