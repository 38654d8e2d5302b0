import { DEPRECATED_ROLES, type DeprecatedRole } from './catalogue/catalogue';
import { bool, level, listOf, str, strings, text, num, type Json } from './decode';
import { adminPath, adminQuery, invalidateAreas } from './query';
import { isUnavailable, requireEnterprise, type AdminApi } from './request';
import type { QueryClient } from '@tanstack/react-query';

export interface Role {
  id: string;
  name: string;
  label: string;
  description: string;
  isSystem: boolean;
  category: string;
  iconName: string;
  dataScope: number;
  sensitiveFieldsExcluded: string[];
  scopes: string[];
  resourceGrantCount: number;
  deprecated: DeprecatedRole | undefined;
}

export function decodeRole(row: Json): Role {
  const name = text(row['name']);
  return {
    id: str(row['id']) ?? name,
    name,
    label: str(row['label']) || name,
    description: text(row['description']),
    isSystem: bool(row['isSystem']) ?? false,
    category: text(row['category']),
    iconName: text(row['iconName']),
    dataScope: level(row['dataScope']),
    sensitiveFieldsExcluded: strings(row['sensitiveFieldsExcluded']),
    scopes: strings(row['scopes']),
    resourceGrantCount: num(row['resourceGrantCount']) ?? 0,
    deprecated: DEPRECATED_ROLES[name],
  };
}

export interface RoleList {
  roles: Role[];
  /** False when the backend does not offer role management. */
  available: boolean;
}

/** The role list of the enterprise (the members' view: ids, names, labels, scopes). */
export async function readEnterpriseRoles(api: AdminApi, signal?: AbortSignal): Promise<Role[]> {
  const eid = requireEnterprise(api);
  return listOf(await api.get(adminPath`/enterprises/${eid}/roles`, { signal })).map(decodeRole);
}

/** The roles area: the administration view of every role, or unavailable on 404/501. */
export async function readRoles(api: AdminApi, signal?: AbortSignal): Promise<RoleList> {
  try {
    const answer = await api.get('/enterprise-admin/roles', { signal });
    return { roles: listOf(answer).map(decodeRole), available: true };
  } catch (e) {
    if (isUnavailable(e)) return { roles: [], available: false };
    throw e;
  }
}

export const rolesQuery = (api: AdminApi) => adminQuery('roles', api, [], readRoles);

/** The union of the scopes of the given roles. */
export function scopesOfRoles(roles: readonly Role[], roleIds: readonly string[]): string[] {
  const out = new Set<string>();
  for (const role of roles) {
    if (roleIds.includes(role.id)) for (const s of role.scopes) out.add(s);
  }
  return [...out];
}

export interface RoleDraft {
  name: string;
  description?: string;
  scopeNames?: string[];
}

export const ROLE_NAME_PATTERN = /^[a-z][a-z0-9_]*$/;

/** Whether a new role's identifier is acceptable: lower case, digits, single underscores. */
export function isValidRoleName(name: string): boolean {
  return ROLE_NAME_PATTERN.test(name) && !name.includes('__');
}

export function roleWrites(api: AdminApi, client: QueryClient) {
  const done = () => invalidateAreas(client, 'roles', 'members', 'overview');
  return {
    updateMeta: async (id: string, dataScope: number, sensitiveFieldsExcluded: string[]) => {
      await api.patch(adminPath`/enterprise-admin/roles/${id}`, {
        dataScope,
        sensitiveFieldsExcluded,
      });
      await done();
    },
    setScopes: async (id: string, scopes: string[]) => {
      await api.put(adminPath`/enterprise-admin/roles/${id}/scopes`, { scopes });
      await done();
    },
    create: async (draft: RoleDraft) => {
      const eid = requireEnterprise(api);
      const body: Json = { name: draft.name, scopeNames: draft.scopeNames ?? [] };
      if (draft.description?.trim()) body['description'] = draft.description.trim();
      await api.post(adminPath`/enterprises/${eid}/roles`, body);
      await done();
    },
    remove: async (roleId: string) => {
      const eid = requireEnterprise(api);
      await api.delete(adminPath`/enterprises/${eid}/roles/${roleId}`);
      await done();
    },
    reset: async (roleId: string) => {
      const eid = requireEnterprise(api);
      await api.post(adminPath`/enterprises/${eid}/roles/${roleId}/reset`, {});
      await done();
    },
    resetAll: async () => {
      const eid = requireEnterprise(api);
      await api.post(adminPath`/enterprises/${eid}/reset-system-roles`, {});
      await done();
    },
  };
}
