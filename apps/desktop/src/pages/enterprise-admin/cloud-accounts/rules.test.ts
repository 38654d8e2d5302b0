// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  accountBody,
  filterAccounts,
  formatMoney,
  lowRunway,
  splitRegions,
  type CloudAccount,
} from './rules';

describe('cloud account money and runway', () => {
  it('shows the currency code, a blank and the number grouped by the locale', () => {
    expect(formatMoney(1234.5, 'USD', 'en-US')).toBe('USD 1,234.5');
    expect(formatMoney(1234.567, 'CNY', 'zh-CN')).toBe('CNY 1,234.57');
    expect(formatMoney(12, null)).toBe('12');
    expect(formatMoney(null, 'USD')).toBe('—');
  });

  it.each([
    [6.04, '6.0'],
    [0, '0.0'],
    [6.96, '7.0'],
    [7, null],
    [59.45, null],
    [null, null],
  ])('%j days left warns with %j', (days, shown) => {
    expect(lowRunway(days)).toBe(shown);
  });
});

describe('cloud account drawer', () => {
  const draft = { name: ' 生产 ', credentialId: 'cc_1', budget: '', regions: '' };

  it('checks the name, then the budget, then the credential', () => {
    expect(accountBody({ ...draft, name: ' ', budget: '-1' }, true)).toEqual({
      ok: false,
      error: 'nameRequired',
    });
    expect(accountBody({ ...draft, budget: '-1', credentialId: '' }, true)).toEqual({
      ok: false,
      error: 'budgetInvalid',
    });
    expect(accountBody({ ...draft, budget: 'abc' }, true)).toEqual({
      ok: false,
      error: 'budgetInvalid',
    });
    expect(accountBody({ ...draft, credentialId: '' }, true)).toEqual({
      ok: false,
      error: 'credentialRequired',
    });
    expect(accountBody({ ...draft, credentialId: '' }, false)).toMatchObject({ ok: true });
  });

  it('sends a blank budget as none and splits regions at commas and lines', () => {
    expect(
      accountBody({ ...draft, regions: 'cn-hangzhou, cn-shanghai\n cn-beijing \n\n' }, true),
    ).toEqual({
      ok: true,
      body: {
        name: '生产',
        credentialId: 'cc_1',
        budgetAmount: null,
        regionList: ['cn-hangzhou', 'cn-shanghai', 'cn-beijing'],
      },
    });
    expect(accountBody({ ...draft, budget: '0' }, false)).toEqual({
      ok: true,
      body: { name: '生产', budgetAmount: 0, regionList: [] },
    });
    expect(splitRegions(' , ')).toEqual([]);
  });

  it('searches name, provider and credential name and filters the raw status', () => {
    const a = (id: string, status: string, credentialName: string | null): CloudAccount => ({
      id,
      name: `账号 ${id}`,
      provider: 'aliyun',
      credentialId: null,
      credentialName,
      balance: null,
      balanceCurrency: null,
      monthlySpend: null,
      dailyAvgSpend: null,
      budgetAmount: null,
      regionList: [],
      status,
      estimatedDaysLeft: null,
      lastCheckAt: null,
      lastCheckError: null,
    });
    const all = [a('1', 'active', '主账号'), a('2', 'error', null), a('3', 'weird', 'Backup')];
    expect(filterAccounts(all, 'backup', '').map((x) => x.id)).toEqual(['3']);
    expect(filterAccounts(all, 'ALIYUN', 'error').map((x) => x.id)).toEqual(['2']);
    expect(filterAccounts(all, '', 'pending')).toEqual([]);
  });
});
