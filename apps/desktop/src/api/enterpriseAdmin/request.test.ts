import { afterEach, describe, expect, it, vi } from 'vitest';
import { json, TestServer } from '@/test/server';
import { readDirectScopes, readEffectivePermissions, readMembers } from './members';
import { readOverview } from './overview';
import { adminPath, withParams } from './query';
import { createAdminApi, decodeError, EnterpriseAdminApiError } from './request';
import { readRoles, roleWrites } from './roles';
import { QueryClient } from '@tanstack/react-query';

const BASE = 'http://backend.test/api/v1/';

function api(enterpriseId: string | null = 'ent-1', token: string | null = 'tok') {
  return createAdminApi({ baseUrl: BASE, getJwt: () => Promise.resolve(token), enterpriseId });
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('error decoding', () => {
  it.each([
    [{ message: ['a', 'b'] }, 'UNKNOWN', 'a; b'],
    [{ error: { code: 'X', message: 'm' }, message: 'outer' }, 'X', 'm'],
    [{ error: 'forbidden' }, 'forbidden', 'Forbidden'],
    [{ code: 'C', message: 'plain' }, 'C', 'plain'],
    [{ error: { code: 'E' }, message: 'outer' }, 'E', 'outer'],
  ])('%j gives code %s and message %s', (body, code, message) => {
    const e = decodeError(403, 'Forbidden', JSON.stringify(body));
    expect(e).toBeInstanceOf(EnterpriseAdminApiError);
    expect(e.name).toBe('EnterpriseAdminApiError');
    expect([e.status, e.code, e.message]).toEqual([403, code, message]);
  });

  it('reads an unreadable or non-object body as empty', () => {
    expect(decodeError(502, 'Bad Gateway', '<html>oops')).toMatchObject({
      code: 'UNKNOWN',
      message: 'Bad Gateway',
    });
    expect(decodeError(500, '', '[1,2]')).toMatchObject({ code: 'UNKNOWN', message: 'HTTP 500' });
  });
});

describe('requests', () => {
  it('joins base and path with one slash and signs with token and enterprise', async () => {
    const server = new TestServer().on('GET /api/v1/x', () => json({ ok: 1 })).install();
    expect(await api().get('/x')).toEqual({ ok: 1 });
    const sent = server.requests[0];
    expect(sent?.url.href).toBe('http://backend.test/api/v1/x');
    expect(sent?.headers.get('Authorization')).toBe('Bearer tok');
    expect(sent?.headers.get('X-Enterprise-Id')).toBe('ent-1');
    expect(sent?.headers.get('Content-Type')).toBe('application/json');
    expect(sent?.credentials).toBe('include');
  });

  it('leaves out what it does not have', async () => {
    const server = new TestServer().on('GET /api/v1/x', () => json([])).install();
    await api(null, null).get('/x');
    expect(server.requests[0]?.headers.has('Authorization')).toBe(false);
    expect(server.requests[0]?.headers.has('X-Enterprise-Id')).toBe(false);
  });

  it('turns 204, empty and text answers into nothing, nothing and the text', async () => {
    new TestServer()
      .on('POST /api/v1/a', () => new Response(null, { status: 204 }))
      .on('POST /api/v1/b', () => new Response('', { status: 200 }))
      .on('POST /api/v1/c', () => new Response('<xml/>', { status: 200 }))
      .install();
    expect(await api().post('/a', {})).toBeUndefined();
    expect(await api().post('/b')).toBeUndefined();
    expect(await api().post('/c')).toBe('<xml/>');
  });

  it('sends form data as it is, without a JSON content type', async () => {
    const server = new TestServer().on('POST /api/v1/f', () => json({})).install();
    const form = new FormData();
    form.append('k', 'v');
    await api().post('/f', form);
    expect(server.requests[0]?.headers.has('Content-Type')).toBe(false);
  });

  it('raises the decoded error on a failure status', async () => {
    new TestServer()
      .on('DELETE /api/v1/x', () => json({ error: { code: 'NOPE', message: '不行' } }, 409))
      .install();
    await expect(api().delete('/x')).rejects.toMatchObject({
      status: 409,
      code: 'NOPE',
      message: '不行',
    });
  });
});

describe('hostile ids stay inside their path segment', () => {
  const hostile = ['a/b', '../x', 'q?x=1', 'h#f', 'a&b=c', '%2F'];

  it.each(hostile)('%s', (id) => {
    const p = adminPath`/enterprise-admin/roles/${id}/scopes`;
    const url = new URL(`http://h/api/v1${p}`);
    expect(url.pathname.split('/')).toHaveLength(7);
    expect(decodeURIComponent(url.pathname.split('/')[5] ?? '')).toBe(id);
    expect(url.search).toBe('');
    expect(url.hash).toBe('');
  });

  it('a role write with a hostile id hits exactly that role', async () => {
    const server = new TestServer()
      .on('PUT /api/v1/enterprise-admin/roles/..%2Fx%3Fy%23z/scopes', () => json({}))
      .install();
    await roleWrites(api(), new QueryClient()).setScopes('../x?y#z', ['a:b:c']);
    expect(server.requests).toHaveLength(1);
  });

  it('query values are built with URLSearchParams', () => {
    const built = withParams('/p', {
      userId: 'u&roles=platform_admin',
      roles: 'a,b',
      skip: undefined,
    });
    const url = new URL(`http://h${built}`);
    expect(url.searchParams.get('userId')).toBe('u&roles=platform_admin');
    expect(url.searchParams.get('roles')).toBe('a,b');
    expect(url.searchParams.has('skip')).toBe(false);
  });
});

describe('unavailable features', () => {
  it.each([404, 501])(
    'roles and effective permissions answer "unavailable" on %i',
    async (status) => {
      new TestServer()
        .on('GET /api/v1/enterprise-admin/roles', () => json({ message: 'x' }, status))
        .on('GET /api/v1/enterprise-admin/effective-permissions', () => json({}, status))
        .install();
      expect(await readRoles(api())).toEqual({ roles: [], available: false });
      expect(await readEffectivePermissions(api(), 'u1', [])).toEqual({
        data: null,
        available: false,
      });
    },
  );

  it('any other failure is reported', async () => {
    new TestServer()
      .on('GET /api/v1/enterprise-admin/roles', () => json({ message: 'boom' }, 500))
      .install();
    await expect(readRoles(api())).rejects.toMatchObject({ status: 500, message: 'boom' });
  });

  it('direct scopes: only 404/501 mean unavailable, a 500 is an error (never an empty list)', async () => {
    const server = new TestServer();
    let status = 404;
    server
      .on('GET /api/v1/enterprises/ent-1/members/u1/direct-scopes', () => json({}, status))
      .install();
    expect(await readDirectScopes(api(), 'u1')).toEqual({ scopes: [], available: false });
    status = 500;
    await expect(readDirectScopes(api(), 'u1')).rejects.toMatchObject({ status: 500 });
  });

  it('effective permissions leave "roles" out when there are none and join them otherwise', async () => {
    const server = new TestServer()
      .on('GET /api/v1/enterprise-admin/effective-permissions', () => json({ scopes: ['a:b:c'] }))
      .install();
    await readEffectivePermissions(api(), 'u/1', []);
    await readEffectivePermissions(api(), 'u1', ['owner', 'viewer']);
    expect(server.requests[0]?.url.search).toBe('?userId=u%2F1');
    expect(server.requests[1]?.url.searchParams.get('roles')).toBe('owner,viewer');
  });
});

describe('composite reads', () => {
  it('members: failed departments mark them unavailable; role names and ids are reconciled', async () => {
    new TestServer()
      .on('GET /api/v1/enterprises/ent-1/users', () =>
        json([
          { id: 'u1', name: 'A', roles: ['owner'], logtoUserId: 'l1' },
          { id: 'u2', name: 'B', roleIds: ['r-viewer', 'r-gone'] },
        ]),
      )
      .on('GET /api/v1/enterprises/ent-1/roles', () =>
        json([
          { id: 'r-owner', name: 'owner' },
          { id: 'r-viewer', name: 'viewer', label: '观察员' },
        ]),
      )
      .on('GET /api/v1/departments', () => json({ message: 'down' }, 500))
      .install();
    const data = await readMembers(api());
    expect(data.departmentsAvailable).toBe(false);
    expect(data.members.map((m) => [m.roleNames, m.roleIds, m.activated])).toEqual([
      [['owner'], ['r-owner'], true],
      [['viewer'], ['r-viewer'], false],
    ]);
  });

  it('members: department membership comes from each department, rows without a user skipped', async () => {
    new TestServer()
      .on('GET /api/v1/enterprises/ent-1/users', () => json([{ id: 'u1' }]))
      .on('GET /api/v1/enterprises/ent-1/roles', () => json([]))
      .on('GET /api/v1/departments', () =>
        json([{ id: 'd1', name: '总部', children: [{ id: 'd2', name: '华东', children: [] }] }]),
      )
      .on('GET /api/v1/departments/d1/members', () =>
        json([{ userId: 'u1', isPrimary: true }, { displayName: 'x' }]),
      )
      .on('GET /api/v1/departments/d2/members', () => json([{ userId: 'u1' }]))
      .install();
    const data = await readMembers(api());
    expect(data.departments.map((d) => [d.id, d.depth])).toEqual([
      ['d1', 0],
      ['d2', 1],
    ]);
    expect(data.members[0]?.departments).toEqual([
      { deptId: 'd1', deptName: '总部', isPrimary: true },
      { deptId: 'd2', deptName: '华东', isPrimary: false },
    ]);
  });

  it('overview: counts, and requests unavailable when that read fails', async () => {
    new TestServer()
      .on('GET /api/v1/enterprises/ent-1/users', () =>
        json([{ id: 'a', roleIds: ['r'] }, { id: 'b' }, { id: 'c', roles: [] }]),
      )
      .on('GET /api/v1/seller/shops', () => json({ data: [{}], total: 5 }))
      .on('GET /api/v1/enterprise-admin/shop-membership', () =>
        json([{ shopId: 's1' }, { shopId: 's1' }, { shopId: 's2' }, { shopId: '' }]),
      )
      .on('GET /api/v1/enterprise-admin/permission-requests', () => json({}, 404))
      .install();
    expect(await readOverview(api())).toEqual({
      members: 3,
      noRoleMembers: 2,
      shops: 5,
      boundShops: 2,
      unboundShops: 3,
      bindings: 4,
      pendingRequests: 0,
      pendingRequestsAvailable: false,
    });
  });

  it('a write without an enterprise fails with "no enterprise" and sends nothing', async () => {
    const server = new TestServer().install();
    await expect(roleWrites(api(null), new QueryClient()).resetAll()).rejects.toThrow(
      'no enterprise',
    );
    expect(server.requests).toHaveLength(0);
  });
});
