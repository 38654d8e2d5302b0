import { afterEach, describe, expect, it } from 'vitest';
import {
  ADMIN_PAGES,
  currentScopes,
  filterNavigation,
  hasAnyScope,
  makeScopeContext,
  resolveAdminPage,
  scopeContextOf,
  visibleAdminPages,
} from './scopes';
import { NAV_GROUPS, isDivider, type NavGroup } from '@/navigation/model';
import { clearTokens, storeTokens } from '@/session/tokens';
import { type TokenSet } from '@/session/types';
import { makeJwt } from '@/test/jwt';

function signIn(payload: Record<string, unknown>, scopes?: string[]): TokenSet {
  const set: TokenSet = {
    accessToken: makeJwt({ sub: 'u', ...payload }),
    refreshToken: 'r',
    idToken: '',
    expiresAt: Date.now() + 3_600_000,
    orgId: 'o',
  };
  if (scopes) set.scopes = scopes;
  storeTokens(set, undefined, false);
  return set;
}

afterEach(() => {
  clearTokens();
});

describe('currentScopes', () => {
  it.each<[string, Record<string, unknown>, string[] | undefined, string[]]>([
    ["the set's empty list wins over the token", { scope: 'a b' }, [], []],
    ["the set's list", { scopes: ['x:y:read'] }, ['a:b:read'], ['a:b:read']],
    ["the token's list", { scopes: ['x:y:read'] }, undefined, ['x:y:read']],
    [
      'a spaced scope claim',
      { scope: 'quilora:code:read  quilora:profile:read' },
      undefined,
      ['quilora:code:read', 'quilora:profile:read'],
    ],
    ['no claim at all', {}, undefined, []],
  ])('%s', (_name, payload, scopes, expected) => {
    signIn(payload, scopes);
    expect(currentScopes()).toEqual(expected);
  });

  it('is null without current tokens', () => {
    expect(currentScopes()).toBeNull();
  });
});

describe('scope context', () => {
  it.each<[string, Record<string, unknown>, string[], Partial<Record<string, boolean>>]>([
    [
      'platform_admin without scopes',
      { organization_roles: ['platform_admin'] },
      [],
      { isPlatformAdmin: true, hasPlatformOpenclaw: true, hasEnterprise: true },
    ],
    [
      'the openclaw admin scope',
      {},
      ['platform:openclaw:admin'],
      { isPlatformAdmin: true, hasPlatformOpenclaw: true, hasEnterprise: false },
    ],
    [
      'the openclaw read scope',
      { roles: ['owner'] },
      ['platform:openclaw:read'],
      { isPlatformAdmin: false, hasPlatformOpenclaw: true },
    ],
    ['org_id without roles', { org_id: 'o1' }, [], { hasEnterprise: true, isPlatformAdmin: false }],
    ['an empty role list', { organization_roles: [] }, [], { hasEnterprise: false }],
  ])('%s', (_name, payload, scopes, flags) => {
    const ctx = scopeContextOf(signIn(payload, scopes));
    expect(ctx).toMatchObject(flags);
  });

  it('answers has and hasAny', () => {
    const ctx = makeScopeContext(['a:b:read'], [], false);
    expect(ctx.has('a:b:read')).toBe(true);
    expect(ctx.hasAny('x', 'a:b:read')).toBe(true);
    expect(ctx.hasAny()).toBe(false);
  });

  it('is empty for an undecodable token', () => {
    const ctx = scopeContextOf({
      accessToken: 'not-a-jwt',
      refreshToken: '',
      idToken: '',
      expiresAt: 0,
      orgId: '',
    });
    expect([ctx.roles.size, ctx.hasEnterprise]).toEqual([0, false]);
  });
});

describe('hasAnyScope', () => {
  it('is false with an empty scope list whatever is asked', () => {
    signIn({}, []);
    expect(hasAnyScope('quilora:code:read')).toBe(false);
    expect(hasAnyScope()).toBe(false);
  });
});

function shape(groups: ReturnType<typeof filterNavigation<NavGroup>>): string[] {
  return groups.map(
    (g) =>
      `${g.id}: ${g.children.map((c) => (isDivider(c) ? `[${c.labelKey ?? ''}]` : c.path)).join(' ')}`,
  );
}

describe('filterNavigation', () => {
  it('leaves a user without scopes only the enterprise settings', () => {
    signIn({}, []);
    expect(shape(filterNavigation(NAV_GROUPS))).toEqual([
      'settings: [sections.domainEnterprise] /members',
    ]);
  });

  it('shows a code creator the creating pages only', () => {
    signIn({}, ['quilora:code:create']);
    expect(shape(filterNavigation(NAV_GROUPS))).toEqual(
      ['code: /issue /binding /serialization /trace', 'experience: ']
        .filter((line) => !line.startsWith('experience'))
        .concat(['settings: [sections.domainEnterprise] /members']),
    );
  });
});

describe('administration pages', () => {
  it.each<[string, boolean, string[], string[]]>([
    ['no enterprise', false, ['shared:team:manage'], []],
    ['an enterprise without scopes', true, [], ['overview', 'requests', 'notifications']],
    [
      'a team reader',
      true,
      ['shared:team:read', 'shared:audit:read'],
      [
        'overview',
        'members',
        'departments',
        'permission-explorer',
        'requests',
        'notifications',
        'audit-log',
      ],
    ],
  ])('with %s', (_name, enterprise, scopes, keys) => {
    const ctx = makeScopeContext(scopes, [], enterprise);
    expect(visibleAdminPages(ctx).map((p) => p.key)).toEqual(keys);
  });

  it('replaces a hidden page by the first visible one, or the overview', () => {
    const ctx = makeScopeContext(['shared:team:read'], [], true);
    expect(resolveAdminPage(ctx, 'roles')).toBe('overview');
    expect(resolveAdminPage(ctx, 'members')).toBe('members');
    expect(resolveAdminPage(makeScopeContext([], [], false), 'members')).toBe('overview');
  });

  it('names labels in lower camel case', () => {
    expect(ADMIN_PAGES.find((p) => p.key === 'permission-explorer')?.labelKey).toBe(
      'enterpriseAdmin.nav.permissionExplorer',
    );
  });
});

describe('module patterns in the scope list', () => {
  it('a pattern covers the scopes below it, for pages and the navigation alike', () => {
    const ctx = makeScopeContext(['shared:team:*', 'quilora:*:read'], [], true);
    expect(ctx.has('shared:team:manage')).toBe(true);
    expect(ctx.has('shared:teams:read')).toBe(false);
    expect(ctx.hasAny('quilora:code:create', 'quilora:code:read')).toBe(true);
    expect(ctx.has('quilora:code:create')).toBe(false);
  });
});
