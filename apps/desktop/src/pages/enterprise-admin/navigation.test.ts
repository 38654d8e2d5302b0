// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { makeScopeContext } from '@/auth/scopes';
import { initialPage, resolvePage, visibleNavigation } from './navigation';

const ctx = (scopes: string[], hasEnterprise = true) => makeScopeContext(scopes, [], hasEnterprise);
const pages = (scopes: string[], hasEnterprise = true) =>
  visibleNavigation(ctx(scopes, hasEnterprise)).flatMap((g) => g.items.map((i) => i.key));

describe('administration pages by scope', () => {
  it.each([
    [[], ['overview', 'requests', 'notifications']],
    [
      ['shared:team:read'],
      ['overview', 'members', 'departments', 'permission-explorer', 'requests', 'notifications'],
    ],
    [
      ['shared:team:manage'],
      [
        'overview',
        'members',
        'roles',
        'departments',
        'sub-admins',
        'shop-binding',
        'permission-explorer',
        'requests',
        'notifications',
      ],
    ],
    [['shop:account:manage'], ['overview', 'shop-binding', 'requests', 'notifications']],
    [['shared:settings:manage'], ['overview', 'requests', 'sso', 'notifications']],
    [['shared:integrations:read'], ['overview', 'requests', 'integrations', 'notifications']],
    [
      ['shared:credential:manage', 'shared:cloud-account:manage'],
      ['overview', 'requests', 'notifications', 'cloud-credentials', 'cloud-accounts'],
    ],
    [['shared:audit:read'], ['overview', 'requests', 'notifications', 'audit-log']],
  ])('%j sees %j', (scopes, expected) => {
    expect(pages(scopes)).toEqual(expected);
  });

  it('without an enterprise nothing is visible and the console opens on the overview', () => {
    expect(pages(['shared:team:manage'], false)).toEqual([]);
    expect(initialPage(ctx(['shared:team:manage'], false))).toBe('overview');
  });

  it('drops the groups left empty and keeps the overview group untitled', () => {
    const groups = visibleNavigation(ctx([]));
    expect(groups.map((g) => g.titleKey)).toEqual([
      undefined,
      'group.dataPermissions',
      'group.config',
    ]);
  });

  it('replaces a page the user may not see with the initial page', () => {
    const auditor = ctx(['shared:audit:read']);
    expect(initialPage(auditor)).toBe('overview');
    expect(resolvePage('roles', auditor)).toBe('overview');
    expect(resolvePage('audit-log', auditor)).toBe('audit-log');
    expect(resolvePage(undefined, ctx(['shared:team:manage']))).toBe('overview');
  });
});
