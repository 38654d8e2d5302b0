import type { QueryClient } from '@tanstack/react-query';
import { bool, isObject, listOf, num, objects, str, strings, text, type Json } from './decode';
import {
  flattenDepartments,
  readDepartmentMembers,
  readDepartmentTree,
  type FlatDepartment,
} from './departments';
import { adminKey } from './keys';
import { adminPath, adminQuery, invalidateAreas, withParams } from './query';
import { isUnavailable, requireEnterprise, type AdminApi } from './request';
import { readEnterpriseRoles, type Role } from './roles';

export interface MemberDepartment {
  deptId: string;
  deptName: string;
  isPrimary: boolean;
}

export interface Member {
  id: string;
  username: string;
  name: string;
  primaryEmail: string;
  avatar: string;
  joinedAt: string;
  lastActiveAt: string;
  disabled: boolean;
  roleIds: string[];
  roleNames: string[];
  departments: MemberDepartment[];
  logtoUserId: string | null;
  activated: boolean;
  source: string;
  imPlatform: string | null;
}

/** A user row as the backend gives it, with role names and ids reconciled through the role list. */
export function decodeMember(
  row: Json,
  roles: readonly Role[],
  departments: ReadonlyMap<string, MemberDepartment[]> = new Map(),
): Member {
  const id = text(row['id']);
  const logtoUserId = str(row['logtoUserId']) ?? null;
  const named = strings(row['roles']);
  const names = named.length > 0 ? named : strings(row['logtoRoles']);
  const ids = strings(row['roleIds']);
  const roleNames =
    names.length > 0
      ? names
      : ids.map((rid) => roles.find((r) => r.id === rid)?.name).filter((n): n is string => !!n);
  const roleIds = roleNames
    .map((name) => roles.find((r) => r.name === name)?.id)
    .filter((rid): rid is string => rid !== undefined);
  return {
    id,
    username: text(row['username']),
    name: text(row['name']),
    primaryEmail: text(row['primaryEmail']),
    avatar: text(row['avatar']),
    joinedAt: text(row['joinedAt']),
    lastActiveAt: text(row['lastActiveAt']),
    disabled: bool(row['disabled']) ?? false,
    roleIds,
    roleNames,
    departments: departments.get(id) ?? [],
    logtoUserId,
    activated: bool(row['activated']) ?? logtoUserId !== null,
    source: str(row['source']) ?? 'manual',
    imPlatform: str(row['imPlatform']) ?? null,
  };
}

/** Whether a user has no role at all (neither ids nor names). */
export function hasNoRole(row: Json): boolean {
  return strings(row['roleIds']).length === 0 && strings(row['roles']).length === 0;
}

export interface MembersData {
  members: Member[];
  roles: Role[];
  departments: FlatDepartment[];
  departmentsAvailable: boolean;
}

async function orEmpty<T>(read: Promise<T>, empty: T): Promise<T> {
  try {
    return await read;
  } catch {
    return empty;
  }
}

/** Who belongs to which department, from one read per department. */
async function membershipIndex(
  api: AdminApi,
  departments: readonly FlatDepartment[],
  signal?: AbortSignal,
): Promise<Map<string, MemberDepartment[]>> {
  const lists = await Promise.all(
    departments.map((d) => orEmpty(readDepartmentMembers(api, d.id, signal), [])),
  );
  const index = new Map<string, MemberDepartment[]>();
  lists.forEach((list, i) => {
    const dept = departments[i];
    if (!dept) return;
    for (const m of list) {
      const entry = index.get(m.userId) ?? [];
      entry.push({ deptId: dept.id, deptName: dept.name, isPrimary: m.isPrimary });
      index.set(m.userId, entry);
    }
  });
  return index;
}

/** Members (with invited ones), roles and departments; a failed part is empty. */
export async function readMembers(api: AdminApi, signal?: AbortSignal): Promise<MembersData> {
  const eid = requireEnterprise(api);
  const [users, roles, tree] = await Promise.all([
    orEmpty(
      api.get(withParams(adminPath`/enterprises/${eid}/users`, { includePending: true }), {
        signal,
      }),
      [],
    ),
    orEmpty(readEnterpriseRoles(api, signal), []),
    readDepartmentTree(api, signal).then(
      (t) => ({ ok: true as const, t }),
      () => ({ ok: false as const, t: [] }),
    ),
  ]);
  const departments = flattenDepartments(tree.t);
  const index = tree.ok ? await membershipIndex(api, departments, signal) : new Map();
  return {
    members: listOf(users).map((row) => decodeMember(row, roles, index)),
    roles,
    departments,
    departmentsAvailable: tree.ok,
  };
}

export const membersQuery = (api: AdminApi) => adminQuery('members', api, [], readMembers);

// Direct scopes -------------------------------------------------------------

export interface DirectScopes {
  scopes: string[];
  /** False when the backend does not offer direct grants (404/501). */
  available: boolean;
}

/**
 * A member's direct grants. Only 404/501 mean "not offered"; any other
 * failure is an error, so an editor never saves an empty list over grants
 * it could not read.
 */
export async function readDirectScopes(
  api: AdminApi,
  userId: string,
  signal?: AbortSignal,
): Promise<DirectScopes> {
  const eid = requireEnterprise(api);
  try {
    const answer = await api.get(adminPath`/enterprises/${eid}/members/${userId}/direct-scopes`, {
      signal,
    });
    return {
      scopes: isObject(answer) ? strings(answer['scopes']) : strings(answer),
      available: true,
    };
  } catch (e) {
    if (isUnavailable(e)) return { scopes: [], available: false };
    throw e;
  }
}

export const directScopesQuery = (api: AdminApi, userId: string | null) =>
  adminQuery(
    'direct-scopes',
    api,
    [userId],
    (a, signal) =>
      userId
        ? readDirectScopes(a, userId, signal)
        : Promise.resolve({ scopes: [], available: true }),
    userId !== null,
  );

// Effective permissions -----------------------------------------------------

export interface EffectiveShop {
  shopId: string;
  shopName: string;
  permission: string;
  via: string;
}

export interface PermissionSource {
  type: string;
  label: string;
  detail: string;
}

export interface EffectivePermissions {
  scopes: string[];
  modules: { app: string; scopes: string[] }[];
  dataScopePerModule: Record<string, number>;
  shops: EffectiveShop[];
  fieldsExcluded: string[];
  sources: PermissionSource[];
}

export interface EffectiveAnswer {
  data: EffectivePermissions | null;
  available: boolean;
}

export function decodeEffective(answer: unknown): EffectivePermissions | null {
  if (!isObject(answer)) return null;
  const perModule: Record<string, number> = {};
  const rawLevels = answer['dataScopePerModule'];
  if (isObject(rawLevels)) {
    for (const [app, value] of Object.entries(rawLevels)) {
      const n = num(value);
      if (n !== undefined) perModule[app] = n;
    }
  }
  return {
    scopes: strings(answer['scopes']),
    modules: objects(answer['modules']).map((m) => ({
      app: text(m['app']),
      scopes: strings(m['scopes']),
    })),
    dataScopePerModule: perModule,
    shops: objects(answer['shops']).map((s) => ({
      shopId: text(s['shopId']),
      shopName: text(s['shopName']),
      permission: text(s['permission']),
      via: text(s['via']),
    })),
    fieldsExcluded: strings(answer['fieldsExcluded']),
    sources: objects(answer['sources']).map((s) => ({
      type: text(s['type']),
      label: text(s['label']),
      detail: text(s['detail']),
    })),
  };
}

export async function readEffectivePermissions(
  api: AdminApi,
  userId: string,
  roleNames: readonly string[],
  signal?: AbortSignal,
): Promise<EffectiveAnswer> {
  const path = withParams('/enterprise-admin/effective-permissions', {
    userId,
    roles: roleNames.length > 0 ? roleNames.join(',') : undefined,
  });
  try {
    return { data: decodeEffective(await api.get(path, { signal })), available: true };
  } catch (e) {
    if (isUnavailable(e)) return { data: null, available: false };
    throw e;
  }
}

export const effectivePermissionsQuery = (
  api: AdminApi,
  userId: string,
  roleNames: readonly string[],
) =>
  adminQuery('effective-permissions', api, [userId, [...roleNames]], (a, signal) =>
    readEffectivePermissions(a, userId, roleNames, signal),
  );

/** The smallest level over the modules, or none. */
export function overallDataScope(perms: EffectivePermissions): number | null {
  const levels = Object.values(perms.dataScopePerModule);
  return levels.length > 0 ? Math.min(...levels) : null;
}

// Writes --------------------------------------------------------------------

export interface InviteResult {
  sent: number;
  skipped: number;
  failed: number;
}

/** The members to invite in a batch: those with an email; the rest are counted as skipped. */
export function invitationTargets(selected: readonly Member[]): {
  targets: Member[];
  skipped: number;
} {
  const targets = selected.filter((m) => m.primaryEmail.trim() !== '');
  return { targets, skipped: selected.length - targets.length };
}

export function memberWrites(api: AdminApi, client: QueryClient) {
  const done = () => invalidateAreas(client, 'members', 'overview', 'effective-permissions');
  const invite = (email: string, roleIds: readonly string[]) => {
    const eid = requireEnterprise(api);
    return api.post(adminPath`/enterprises/${eid}/invitations`, { email: email.trim(), roleIds });
  };
  return {
    invite: async (email: string, roleIds: readonly string[]) => {
      await invite(email, roleIds);
      await done();
    },
    inviteMany: async (members: readonly Member[]): Promise<InviteResult> => {
      const { targets, skipped } = invitationTargets(members);
      const results = await Promise.allSettled(
        targets.map((m) => invite(m.primaryEmail, m.roleIds)),
      );
      await done();
      const failed = results.filter((r) => r.status === 'rejected').length;
      return { sent: results.length - failed, skipped, failed };
    },
    setRoles: async (userId: string, roleIds: readonly string[]) => {
      const eid = requireEnterprise(api);
      await api.patch(adminPath`/enterprises/${eid}/members/${userId}/roles`, { roleIds });
      await done();
    },
    setDirectScopes: async (userId: string, scopes: readonly string[]) => {
      const eid = requireEnterprise(api);
      await api.put(adminPath`/enterprises/${eid}/members/${userId}/direct-scopes`, { scopes });
      await Promise.all([
        done(),
        client.invalidateQueries({ queryKey: adminKey('direct-scopes', api.enterpriseId, userId) }),
      ]);
    },
    setDisabled: async (userId: string, disabled: boolean) => {
      const eid = requireEnterprise(api);
      await api.patch(adminPath`/enterprises/${eid}/users/${userId}`, { disabled });
      await done();
    },
    remove: async (userId: string) => {
      const eid = requireEnterprise(api);
      await api.delete(adminPath`/enterprises/${eid}/users/${userId}`);
      await done();
    },
    syncContacts: async (provider: string) => {
      const answer = await api.post(adminPath`/hris/sync/${provider}/contacts`);
      await done();
      const o = isObject(answer) ? answer : {};
      return {
        created: num(o['empCreated']) ?? 0,
        updated: num(o['empUpdated']) ?? 0,
        resigned: num(o['empResigned']) ?? 0,
      };
    },
  };
}
