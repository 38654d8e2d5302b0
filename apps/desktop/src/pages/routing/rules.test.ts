// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { Condition, Outcome, Rule } from '@/api/catalogue/routing';
import {
  DIMENSION_GROUPS,
  newRuleId,
  operatorsFor,
  outcomeSummary,
  ruleSetStatus,
  ruleSubtitle,
  sampleContext,
  validateRuleSet,
  validationNotice,
  withDimension,
  withOperator,
} from './rules';

const exp: Outcome = { kind: 'experience', ref: 'e1' };
const rule = (extra: Partial<Rule> = {}): Rule => ({
  id: 'r1',
  match: 'all',
  conditions: [],
  outcome: exp,
  ...extra,
});
const set = (rules: unknown, purpose: unknown = 'scan_routing', fallback: unknown = exp) => ({
  name: 't',
  purpose,
  rules,
  default: fallback,
});

describe('validateRuleSet', () => {
  it.each<[string, unknown, string[]]>([
    ['a sound set', set([rule()]), []],
    ['a rule with no conditions', set([rule({ conditions: [] })]), []],
    ['not an object', [], ['ruleset 必须是对象']],
    ['an unknown purpose', set([], 'nope'), ['非法 purpose:nope']],
    ['no default', { purpose: 'scan_routing', rules: [] }, ['default 兜底动作必填(《22》§4)']],
    [
      'a default without a kind',
      set([], 'scan_routing', {}),
      ['default 兜底动作必填(《22》§4)', 'default:outcome 缺 kind'],
    ],
    ['rules not a list', set({}), ['rules 必须是数组']],
    [
      'an empty rule',
      set([{}]),
      [
        'rules[0]:缺 id',
        'rules[0]:match 必须是 all|any',
        'rules[0]:conditions 必须是数组',
        'rules[0]:必须有 outcome 或 rollout',
      ],
    ],
    [
      'conditions without dim or with an unknown op',
      set([rule({ conditions: [{ op: 'eq' } as Condition, { dim: 'lang', op: 'like' }] })]),
      ['rules[0].conditions[0]:缺 dim', 'rules[0].conditions[1]:未知 op=like'],
    ],
    [
      'experience outcomes under redemption',
      set([rule()], 'redemption'),
      [
        'default:outcome.kind=experience 不属于 purpose=redemption 的允许子集',
        'rules[0]:outcome.kind=experience 不属于 purpose=redemption 的允许子集',
      ],
    ],
    [
      'a rollout without salt or splits',
      set([{ id: 'r', match: 'any', conditions: [], rollout: { splits: [] } }]),
      ['rules[0].rollout:缺 salt', 'rules[0].rollout:splits 不能为空'],
    ],
    [
      'rollout splits with a bad weight and a kind the purpose forbids',
      set([
        {
          id: 'r',
          match: 'all',
          conditions: [],
          rollout: {
            salt: 's',
            splits: [
              { weight: 0, outcome: exp },
              { weight: 2, outcome: { kind: 'deny' } },
            ],
          },
        },
      ]),
      [
        'rules[0].rollout.splits[0]:weight 必须为正数',
        'rules[0].rollout.splits[1]:outcome.kind=deny 不属于 purpose=scan_routing 的允许子集',
      ],
    ],
    // A rule with a rollout is not checked for an outcome.
    [
      'a rollout beside a broken outcome',
      set([
        {
          id: 'r',
          match: 'all',
          conditions: [],
          outcome: {},
          rollout: { salt: 's', splits: [{ weight: 1, outcome: exp }] },
        },
      ]),
      [],
    ],
  ])('%s', (_name, input, errors) => {
    expect(validateRuleSet(input)).toEqual(errors);
  });

  it('joins the errors for the notice', () => {
    expect(validationNotice(['a', 'b'])).toBe('请先修正:a;b');
  });
});

describe('conditions', () => {
  it('keeps an operator the new dimension allows and always clears the value', () => {
    const country: Condition = { dim: 'geo.country', op: 'eq', value: 'US' };
    expect(withDimension(country, 'visitor.visitCount')).toEqual({
      dim: 'visitor.visitCount',
      op: 'eq',
    });
    const range: Condition = { dim: 'visitor.visitCount', op: 'between', value: [1, 3] };
    expect(withDimension(range, 'lang')).toEqual({ dim: 'lang', op: 'eq' });
    expect(withDimension({ dim: 'lang', op: 'in', value: ['en'] }, 'device.isWechat')).toEqual({
      dim: 'device.isWechat',
      op: 'eq',
    });
    expect(withDimension({ dim: 'lang', op: 'exists' }, 'device.isWechat').op).toBe('exists');
    expect(withOperator({ dim: 'lang', op: 'eq', value: 'en' }, 'in')).toEqual({
      dim: 'lang',
      op: 'in',
    });
  });

  it('offers the operators of the type, keeping one a stored rule already uses', () => {
    expect(operatorsFor({ dim: 'device.isWechat', op: 'eq' })).toEqual(['eq', 'ne', 'exists']);
    expect(operatorsFor({ dim: 'ip', op: 'cidr' })).toContain('cidr');
    expect(operatorsFor({ dim: 'time.hourOfDay', op: 'eq' })).toContain('between');
  });

  it('groups the dimensions in order of first appearance', () => {
    expect(DIMENSION_GROUPS).toEqual(['地域', '设备', '时间', '验真/风险', '访客', '网络']);
  });
});

describe('texts', () => {
  it.each<[Outcome | undefined, string]>([
    [{ kind: 'experience', ref: 'e1' }, '展示落地体验 · e1'],
    [{ kind: 'redirect', url: 'https://x.example' }, '跳转外链 · https://x.example'],
    [{ kind: 'price_override', itemId: 'i1', costPoints: 5 }, '积分改价 · i1'],
    [{ kind: 'allow' }, '放行'],
    [{ kind: 'mystery' }, 'mystery'],
    [{ kind: '' }, '未设置动作'],
    [undefined, '未设置动作'],
  ])('summarises %j', (outcome, text) => {
    expect(outcomeSummary(outcome)).toBe(text);
  });

  it('describes rules and statuses', () => {
    expect(ruleSubtitle(rule())).toBe('无条件(全部命中) → 展示落地体验 · e1');
    expect(ruleSubtitle(rule({ match: 'any', conditions: [{ dim: 'lang', op: 'exists' }] }))).toBe(
      '1 个条件 · 任一满足 → 展示落地体验 · e1',
    );
    expect(ruleSetStatus('published')).toEqual({ label: '已发布', color: 'success' });
    expect(ruleSetStatus('archived')).toEqual({ label: '已归档', color: 'default' });
    expect(ruleSetStatus('draft')).toEqual({ label: '草稿', color: 'warning' });
    expect(ruleSetStatus('whatever').label).toBe('草稿');
  });

  it('makes rule ids from the time and a running counter in base 36', () => {
    const a = newRuleId(1_700_000_000_000);
    const b = newRuleId(1_700_000_000_000);
    expect(a).toMatch(/^r_loyw3v28_[0-9a-z]+$/);
    expect(a).not.toBe(b);
  });
});

describe('sampleContext', () => {
  it('sends booleans and numbers by type and "k" for an empty bucket key', () => {
    expect(
      sampleContext({
        uid: 1,
        bucketKey: '',
        dims: [
          { dim: 'device.isWechat', value: 'true' },
          { dim: 'visitor.firstScan', value: 'false' },
          { dim: 'visitor.visitCount', value: '12' },
          { dim: 'time.hourOfDay', value: 'late' },
          { dim: 'time.dayOfWeek', value: '6' },
          { dim: 'geo.country', value: 'US' },
        ],
      }),
    ).toEqual({
      bucketKey: 'k',
      dims: {
        'device.isWechat': true,
        'visitor.firstScan': false,
        'visitor.visitCount': 12,
        'time.hourOfDay': 'late',
        'time.dayOfWeek': '6',
        'geo.country': 'US',
      },
    });
    expect(sampleContext({ uid: 2, bucketKey: 'sample_1', dims: [] }).bucketKey).toBe('sample_1');
  });
});
