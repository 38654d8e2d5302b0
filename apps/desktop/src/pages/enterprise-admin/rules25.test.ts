// @vitest-environment node
import { QueryClient } from '@tanstack/react-query';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createAdminApi } from '@/api/enterpriseAdmin/request';
import { json, TestServer } from '@/test/server';
import { SCOPE_CATALOGUE, namespaceOfScope } from '@/api/enterpriseAdmin/catalogue/catalogue';
import type { DepartmentNode, FlatDepartment } from '@/api/enterpriseAdmin/departments';
import type { EffectivePermissions, Member } from '@/api/enterpriseAdmin/members';
import { requestBody, targetSummary } from '@/api/enterpriseAdmin/requests';
import { grantBody as shopGrantBody } from '@/api/enterpriseAdmin/shops';
import {
  grantBody,
  NarrowerLevelsRefused,
  overridesNarrower,
  subAdminWrites,
  type GrantDraft,
} from '@/api/enterpriseAdmin/subAdmins';
import { deleteBlock, parentChoices, searchTree } from './departments/rules';
import { columnsOf, coverageCell, moduleCell, paging, passes } from './permission-explorer/rules';
import { roleNameProblem } from './roles/RolesPage';
import { addField, sameSet } from './roles/rules';
import { canGrant, chipsOf, matchesShare, toggleVisible } from './shop-binding/rules';
import { applyTemplate, removePattern } from './sub-admins/rules';

describe('roles', () => {
  it.each([
    ['promo_temp', null],
    ['a1_b2', null],
    ['', 'roles.nameRequired'],
    ['  ', 'roles.nameRequired'],
    ['1promo', 'roles.nameInvalid'],
    ['Promo', 'roles.nameInvalid'],
    ['promo__temp', 'roles.nameInvalid'],
    ['promo-temp', 'roles.nameInvalid'],
  ])('identifier %j: %s', (name, problem) => {
    expect(roleNameProblem(name)).toBe(problem);
  });

  it('saving is offered only when the set differs from the stored one', () => {
    expect(sameSet(['b', 'a'], ['a', 'b'])).toBe(true);
    expect(sameSet(['a'], ['a', 'b'])).toBe(false);
    expect(sameSet(['a', 'a'], ['a'])).toBe(true);
  });

  it('hidden fields are trimmed entity.field paths without repeats', () => {
    expect(addField([], ' customer.phone ')).toEqual(['customer.phone']);
    expect(addField(['customer.phone'], 'customer.phone')).toEqual(['customer.phone']);
    expect(addField([], 'phone')).toBeNull();
  });
});

function node(
  id: string,
  treePath: string,
  children: DepartmentNode[] = [],
  name = id,
): DepartmentNode {
  return {
    id,
    name,
    parentId: null,
    treePath,
    leaderUserId: null,
    leaderDisplayName: null,
    memberCount: 0,
    description: '',
    children,
  };
}

describe('departments', () => {
  const flat: FlatDepartment[] = [
    { ...node('1', '/1'), depth: 0 },
    { ...node('12', '/12'), depth: 0 },
    { ...node('3', '/1/3'), depth: 1 },
  ];

  it('the parent picker leaves out the department and its descendants, compared with the separator', () => {
    expect(parentChoices(flat, node('1', '/1')).map((d) => d.id)).toEqual(['12']);
    expect(parentChoices(flat, node('12', '/12')).map((d) => d.id)).toEqual(['1', '3']);
  });

  it('deleting is refused with children or members', () => {
    expect(deleteBlock(node('a', '/a', [node('b', '/a/b')]), 0)).toEqual({
      key: 'departments.blockHasChildren',
    });
    expect(deleteBlock(node('a', '/a'), 1)).toEqual({
      key: 'departments.blockHasMembers',
      count: 1,
    });
    expect(deleteBlock(node('a', '/a'), 0)).toBeNull();
  });

  it('a search shows the matches and their ancestors, opened', () => {
    const tree = [
      node(
        'hq',
        '/hq',
        [node('east', '/hq/east', [node('sh', '/hq/east/sh', [], '上海')], '华东')],
        '总部',
      ),
    ];
    const view = searchTree(tree, '上海');
    expect([...(view.shown ?? [])].sort()).toEqual(['east', 'hq', 'sh']);
    expect([...view.expanded].sort()).toEqual(['east', 'hq']);
    expect(searchTree(tree, ' ').shown).toBeNull();
  });
});

describe('sub-administrators', () => {
  const draft: GrantDraft = {
    userId: 'u1',
    moduleScopes: ['shop:*', 'ads:*'],
    dataScope: 3,
    managedDeptIds: ['d1'],
    managedShopIds: ['s1'],
    moduleDataScopes: {
      'ads:*': { dataScope: 2, managedDeptIds: ['d2'], managedShopIds: [] },
      'gone:*': { dataScope: 1, managedDeptIds: [], managedShopIds: [] },
    },
    notes: ' 说明 ',
  };

  it('a level-3 grant sends empty department and shop lists, per-module levels of chosen patterns only', () => {
    expect(grantBody(draft, true)).toEqual({
      userId: 'u1',
      moduleScopes: ['shop:*', 'ads:*'],
      dataScope: 3,
      managedDeptIds: [],
      managedShopIds: [],
      moduleDataScopes: { 'ads:*': { dataScope: 2, managedDeptIds: ['d2'], managedShopIds: [] } },
      notes: '说明',
    });
    expect(grantBody({ ...draft, moduleDataScopes: {} }, false)).not.toHaveProperty(
      'moduleDataScopes',
    );
  });

  it('the fallback without per-module levels is allowed only when none is narrower', () => {
    expect(
      overridesNarrower({
        ...draft,
        dataScope: 1,
        moduleDataScopes: { 'shop:*': { dataScope: 5, managedDeptIds: [], managedShopIds: [] } },
      }),
    ).toBe(true);
    expect(
      overridesNarrower({
        ...draft,
        dataScope: 5,
        moduleDataScopes: { 'shop:*': { dataScope: 1, managedDeptIds: [], managedShopIds: [] } },
      }),
    ).toBe(false);
    expect(overridesNarrower({ ...draft, moduleDataScopes: {} })).toBe(false);
  });

  it('a template replaces patterns and level and clears per-module levels; removing a pattern drops its level', () => {
    const t = applyTemplate(draft, {
      id: 'x',
      label: 'x',
      description: '',
      moduleScopes: ['finance:*'],
      dataScope: 1,
    });
    expect([t.moduleScopes, t.dataScope, t.moduleDataScopes]).toEqual([['finance:*'], 1, {}]);
    expect(removePattern(draft, 'ads:*').moduleDataScopes).not.toHaveProperty('ads:*');
  });
});

describe('shop access', () => {
  it('two shops and three users make six; groups and departments count only where offered', () => {
    const sides = {
      shops: 2,
      groups: 0,
      users: 3,
      depts: 0,
      groupsAvailable: false,
      departmentsAvailable: true,
    };
    expect(canGrant(sides)).toBe(true);
    expect(canGrant({ ...sides, shops: 0, groups: 1 })).toBe(false);
    expect(canGrant({ ...sides, shops: 0, groups: 1, groupsAvailable: true })).toBe(true);
    expect(canGrant({ ...sides, users: 0, depts: 2 })).toBe(false);
    const body = shopGrantBody(
      { shops: ['a'], groups: ['g'], users: ['u'], depts: ['d'], permission: 'write' },
      false,
      true,
    );
    expect(body).toEqual({ shopIds: ['a'], userIds: ['u'], permission: 'write' });
  });

  it('select visible toggles only the shown rows; hidden selections stay for a bulk revoke', () => {
    expect(toggleVisible(['x'], ['a', 'b'])).toEqual(['x', 'a', 'b']);
    expect(toggleVisible(['x', 'a', 'b'], ['a', 'b'])).toEqual(['x']);
  });

  it('a group with eleven shops shows eight chips and +3', () => {
    expect(chipsOf(Array.from({ length: 11 }, (_, i) => `s${String(i)}`))).toMatchObject({
      more: 3,
    });
    expect(chipsOf(['a']).more).toBe(0);
  });

  it('the share search covers shop, member, email and ids; the permission filter narrows', () => {
    const share = {
      id: '1',
      shopId: 'shop-jd',
      shopName: '京东',
      userId: 'u7',
      userDisplayName: '张三',
      userEmail: 'z@x.cn',
      permission: 'read',
      status: '',
      expiresAt: '',
      createdAt: '',
    };
    expect(matchesShare(share, 'Z@X', 'all')).toBe(true);
    expect(matchesShare(share, 'u7', 'read')).toBe(true);
    expect(matchesShare(share, '', 'write')).toBe(false);
  });
});

function member(i: number, over: Partial<Member> = {}): Member {
  return {
    id: `u${String(i)}`,
    username: `user${String(i)}`,
    name: `成员${String(i)}`,
    primaryEmail: '',
    avatar: '',
    joinedAt: '',
    lastActiveAt: '',
    disabled: false,
    roleIds: [],
    roleNames: [],
    departments: [],
    logtoUserId: null,
    activated: true,
    source: 'manual',
    imPlatform: null,
    ...over,
  };
}

describe('permission explorer', () => {
  it('60 passing members load 25 at a time, the last press offering 10', () => {
    expect(paging(60, 25)).toEqual({ shown: 25, next: 25 });
    expect(paging(60, 50)).toEqual({ shown: 50, next: 10 });
    expect(paging(60, 75)).toEqual({ shown: 60, next: 0 });
  });

  it('filters by text, role and department', () => {
    const m = member(1, {
      roleIds: ['r1'],
      departments: [{ deptId: 'd1', deptName: 'x', isPrimary: true }],
    });
    expect(passes(m, { search: '成员1', roleId: 'r1', deptId: 'd1' })).toBe(true);
    expect(passes(m, { search: '', roleId: 'r2', deptId: '' })).toBe(false);
    expect(passes(m, { search: 'USER1', roleId: '', deptId: 'd2' })).toBe(false);
  });

  it('a module listed without a level is granted; one missing is none; columns are the sorted union', () => {
    const perms: EffectivePermissions = {
      scopes: [],
      modules: [
        { app: 'shop', scopes: [] },
        { app: 'ads', scopes: [] },
      ],
      dataScopePerModule: { ads: 2 },
      shops: [],
      fieldsExcluded: [],
      sources: [],
    };
    expect(moduleCell(perms, 'shop')).toEqual({ kind: 'granted' });
    expect(moduleCell(perms, 'ads')).toEqual({ kind: 'level', level: 2 });
    expect(moduleCell(perms, 'finance')).toEqual({ kind: 'none' });
    expect(
      columnsOf([perms, null, { ...perms, modules: [{ app: 'connect', scopes: [] }] }], 'module'),
    ).toEqual(['ads', 'connect', 'shop']);
  });

  it('coverage is full from 95 per cent, partial below with its missing scopes', () => {
    const all = SCOPE_CATALOGUE.map((e) => e.name).filter((n) => namespaceOfScope(n) === 'ops');
    expect(all.length).toBe(47);
    expect(coverageCell(all.slice(0, 45), 'ops')).toMatchObject({ kind: 'full', held: 45 });
    const partial = coverageCell(all.slice(0, 44), 'ops');
    expect(partial).toMatchObject({ kind: 'partial', held: 44 });
    expect(partial.kind === 'partial' && partial.missing).toHaveLength(3);
    expect(coverageCell([], 'ops')).toEqual({ kind: 'none' });
  });
});

describe('permission requests', () => {
  it('three targets show their count, two show both ids', () => {
    expect(targetSummary(['a', 'b', 'c'])).toEqual({ count: 3 });
    expect(targetSummary(['a', 'b'])).toEqual({ ids: 'a, b' });
  });

  it('the reason is trimmed and left out when blank', () => {
    expect(
      requestBody({
        targetType: 'module',
        targetIds: ['shop'],
        requestedPermission: 'read',
        reason: '  ',
      }),
    ).toEqual({
      targetType: 'module',
      targetIds: ['shop'],
      requestedPermission: 'read',
    });
    expect(
      requestBody({
        targetType: 'shop',
        targetIds: ['s'],
        requestedPermission: 'write',
        reason: ' 要 ',
      }),
    ).toMatchObject({ reason: '要' });
  });
});

describe('the sub-administrator fallback', () => {
  const api = createAdminApi({
    baseUrl: 'http://backend.test/api/v1',
    getJwt: () => Promise.resolve('t'),
    enterpriseId: 'e1',
  });
  const base: GrantDraft = {
    userId: 'u1',
    moduleScopes: ['shop:*'],
    dataScope: 1,
    managedDeptIds: [],
    managedShopIds: [],
    moduleDataScopes: {},
    notes: '',
  };
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it.each([
    ['narrower: nothing saved', 5, 1, 'refused'],
    ['wider: saved without the levels', 1, 2, 'degraded'],
  ])('%s', async (_name, own, sends, outcome) => {
    const server = new TestServer()
      .on('POST /api/v1/sub-admins', (x) =>
        x.body.includes('moduleDataScopes')
          ? json({ message: 'column "module_data_scopes" does not exist' }, 500)
          : json({ id: 'g' }, 201),
      )
      .install();
    const draft = {
      ...base,
      dataScope: own === 5 ? 1 : 5,
      moduleDataScopes: { 'shop:*': { dataScope: own, managedDeptIds: [], managedShopIds: [] } },
    };
    const save = subAdminWrites(api, new QueryClient()).save(null, draft, '不保存');
    if (outcome === 'refused') await expect(save).rejects.toBeInstanceOf(NarrowerLevelsRefused);
    else await expect(save).resolves.toBe('degraded');
    expect(server.sent('/sub-admins')).toHaveLength(sends);
  });
});
