import { describe, expect, it } from 'vitest';
import type { Campaign, Playbook } from '@/api/catalogue/campaigns';
import { campaignCounts, campaignRights, copyOf, mainAction, rowActions } from './actions';
import { statusMeta, typeLabel } from './labels';
import {
  categories,
  libraryControl,
  libraryParams,
  libraryReady,
  paramsTooltip,
  quickParams,
  quickReady,
} from './playbook';
import { clampWinRate, defaultReward, fieldNumber, prizeShares, rewardSummary } from './reward';
import { EMPTY_RULES, buildRules, inventoryOf, parseCountries, rulesToForm } from './rules';

const all = campaignRights(() => true);
const none = campaignRights(() => false);

describe('reward', () => {
  it.each([
    [{ kind: 'coupon', discountType: 'percent', value: 15, threshold: 100 }, '15% 折扣(满100)'],
    [{ kind: 'coupon', discountType: 'percent', value: 15, threshold: 0 }, '15% 折扣'],
    [
      { kind: 'coupon', discountType: 'amount_off', value: 10, threshold: 99, currency: 'CNY' },
      '减 10 CNY(满99)',
    ],
    [{ kind: 'coupon', discountType: 'fixed', value: 20, currency: 'USD' }, '减 20 USD'],
    [{ kind: 'cashback', mode: 'percent', value: 5 }, '返现 5%'],
    [{ kind: 'cashback', mode: 'fixed', value: 3, currency: 'EUR' }, '返现 3 EUR'],
    [{ kind: 'gift', name: '帆布袋' }, '赠品:帆布袋'],
    [{ kind: 'gift', name: '' }, '赠品:(未命名)'],
    [
      {
        kind: 'lottery',
        winRate: 0.125,
        prizes: [
          { name: 'a', weight: 1 },
          { name: 'b', weight: 2 },
        ],
      },
      '抽奖 中奖率13% · 2 个奖品',
    ],
    [{ kind: 'mystery' }, '—'],
  ])('summarises %j as %s', (reward, summary) => {
    expect(rewardSummary(reward)).toBe(summary);
  });

  it('shares prizes by weight, a zero sum counting as 1', () => {
    const p = (...weights: number[]) => weights.map((weight) => ({ name: '', weight }));
    expect(prizeShares(p(3, 1))).toEqual([75, 25]);
    expect(prizeShares(p(0, 0))).toEqual([0, 0]);
    expect(prizeShares(p(1, 1, 1))).toEqual([33, 33, 33]);
  });

  it('starts each type with its defaults and reads number fields', () => {
    expect(defaultReward('coupon')).toEqual({
      kind: 'coupon',
      discountType: 'amount_off',
      value: 10,
      threshold: 0,
      currency: 'USD',
    });
    expect(defaultReward('lottery')).toEqual({
      kind: 'lottery',
      winRate: 0.1,
      prizes: [{ name: '一等奖', weight: 1 }],
    });
    expect(defaultReward('gift')).toEqual({ kind: 'gift', name: '', sku: '' });
    expect([fieldNumber(''), fieldNumber(' 7 '), fieldNumber('x')]).toEqual([0, 7, 0]);
    expect([clampWinRate(1.5), clampWinRate(-1), clampWinRate(0.3)]).toEqual([1, 0, 0.3]);
  });
});

describe('placement rules', () => {
  it('sends country lists trimmed and upper-cased, and leaves empty parts out', () => {
    expect(parseCountries('us, ,gb ')).toEqual(['US', 'GB']);
    expect(buildRules({ ...EMPTY_RULES, countries: ' us, ,gb' })).toEqual({
      region: { allow: ['US', 'GB'] },
    });
    expect(buildRules(EMPTY_RULES)).toEqual({});
    expect(buildRules({ ...EMPTY_RULES, countries: ' , ' })).toEqual({});
  });

  it('sends daily hours only when both are set, frequencies only when not 0', () => {
    expect(buildRules({ ...EMPTY_RULES, dayFrom: '9' })).toEqual({});
    expect(buildRules({ ...EMPTY_RULES, dayFrom: '0', dayTo: '18', start: '2026-03-01' })).toEqual({
      timeWindow: { start: '2026-03-01', dailyHours: [0, 18] },
    });
    expect(buildRules({ ...EMPTY_RULES, perPerson: '0', perDay: '2', segments: ['s1'] })).toEqual({
      audience: { segments: ['s1'] },
      frequency: { perDay: 2 },
    });
    expect([
      inventoryOf({ ...EMPTY_RULES, inventory: '0' }),
      inventoryOf({ ...EMPTY_RULES, inventory: '50' }),
    ]).toEqual([undefined, 50]);
  });

  it('fills the editor from stored rules and builds them back', () => {
    const stored = {
      timeWindow: {
        start: '2026-03-01T00:00:00Z',
        end: '2026-03-31',
        dailyHours: [9, 18] as [number, number],
      },
      region: { allow: ['US', 'GB'] },
      frequency: { perPerson: 3 },
    };
    const form = rulesToForm(stored);
    expect(form).toMatchObject({
      start: '2026-03-01',
      countries: 'US, GB',
      dayFrom: '9',
      dayTo: '18',
      perPerson: '3',
      perDay: '',
    });
    expect(buildRules(form)).toEqual({
      ...stored,
      timeWindow: { ...stored.timeWindow, start: '2026-03-01' },
    });
    expect(rulesToForm(undefined)).toEqual(EMPTY_RULES);
  });
});

describe('actions by status', () => {
  it.each([
    ['draft', 'activate', ['edit', 'copy', 'details', 'delete']],
    ['paused', 'activate', ['edit', 'copy', 'details', 'end']],
    ['pending_approval', 'approve', ['copy', 'details', 'end']],
    ['active', 'pause', ['copy', 'details', 'end']],
    ['ended', null, ['copy', 'details']],
    ['archived', null, ['copy', 'details', 'end']],
  ])('%s offers %s and %j', (status, main, menu) => {
    expect(mainAction(status, all)).toBe(main);
    expect(rowActions(status, all)).toEqual(menu);
  });

  it('offers only what the scopes allow', () => {
    for (const status of ['draft', 'pending_approval', 'active', 'paused']) {
      expect(mainAction(status, none)).toBeNull();
      expect(rowActions(status, none)).toEqual(['details']);
    }
    const approver = campaignRights((s) => s === 'quilora:campaign:approve');
    expect(mainAction('pending_approval', approver)).toBe('approve');
    expect(mainAction('draft', approver)).toBeNull();
    const creator = campaignRights((s) => s === 'quilora:campaign:create');
    expect(mainAction('pending_approval', creator)).toBeNull();
    expect(rowActions('draft', creator)).toEqual(['edit', 'copy', 'details', 'delete']);
    expect(rowActions('active', creator)).toEqual(['copy', 'details']);
  });

  it('counts the tiles and copies without rules or inventory', () => {
    const c = (status: string): Campaign => ({
      id: status,
      name: '双11',
      type: 'coupon',
      status,
      reward: { kind: 'coupon', value: 1 },
      rules: { region: { allow: ['US'] } },
      inventoryTotal: 10,
      needsApproval: true,
    });
    expect(
      campaignCounts([c('draft'), c('draft'), c('active'), c('pending_approval'), c('paused')]),
    ).toEqual({
      draft: 2,
      active: 1,
      pending: 1,
      ended: 0,
    });
    expect(copyOf(c('ended'))).toEqual({
      name: '双11(副本)',
      type: 'coupon',
      reward: { kind: 'coupon', value: 1 },
      needsApproval: true,
    });
  });

  it('labels types and statuses, unknown ones raw', () => {
    expect([typeLabel('cashback'), typeLabel('voucher')]).toEqual(['返现', 'voucher']);
    expect(statusMeta('pending_approval')).toEqual({ label: '待审批', color: 'warning' });
    expect(statusMeta('archived')).toEqual({ label: 'archived', color: 'accent' });
  });
});

describe('playbook parameters', () => {
  const playbook: Playbook = {
    id: 'pb',
    name: '扫码抽奖',
    params: [
      { key: 'name', label: '名称', type: 'string', required: true },
      { key: 'rate', label: '中奖率', type: 'number', required: true },
      { key: 'stock', label: '库存', type: 'number' },
      { key: 'tier', label: '档位', type: 'enum', options: ['金', '银'] },
      { key: 'countries', label: '国家', type: 'string[]' },
      { key: 'end', label: '结束', type: 'date' },
    ],
  };

  it('builds the campaign tab parameters from text', () => {
    expect(
      quickParams(playbook, {
        name: ' 春季 ',
        rate: '0.2',
        stock: '',
        countries: 'us, ,jp',
        tier: ' ',
      }),
    ).toEqual({
      name: ' 春季 ',
      rate: 0.2,
      countries: ['us', 'jp'],
      tier: ' ',
    });
    expect(quickReady(playbook, { name: 'a', rate: ' ' })).toBe(false);
    expect(quickReady(playbook, { name: 'a', rate: '1' })).toBe(true);
  });

  it('builds the library dialog parameters', () => {
    expect(
      libraryParams(playbook, {
        name: 'x',
        rate: 'abc',
        stock: 'abc',
        tier: '',
        countries: ' ',
        end: '2026-06-30',
      }),
    ).toEqual({
      name: 'x',
      rate: 0,
      end: '2026-06-30',
    });
    expect(libraryReady(playbook, { name: 'x', rate: 'abc' })).toBe(false);
    expect(libraryReady(playbook, { name: ' ', rate: '1' })).toBe(false);
    expect(libraryReady(playbook, { name: 'x', rate: '0' })).toBe(true);
    expect(playbook.params.map(libraryControl)).toEqual([
      'text',
      'number',
      'number',
      'select',
      'list',
      'date',
    ]);
    expect(libraryControl({ key: 'k', label: 'k', type: 'string', options: ['a'] })).toBe('select');
  });

  it('orders categories by first appearance with a name for blank ones', () => {
    const p = (id: string, category?: string): Playbook => ({ id, name: id, category, params: [] });
    expect(
      categories([p('a', '拉新'), p('b', ''), p('c', '拉新'), p('d', '复购'), p('e')]),
    ).toEqual([
      { name: '拉新', count: 2 },
      { name: '未分类', count: 2 },
      { name: '复购', count: 1 },
    ]);
    expect(paramsTooltip(playbook)).toBe('参数:名称、中奖率、库存、档位、国家、结束');
    expect(paramsTooltip(p('x'))).toBe('无参数');
  });
});
