import type { QueryClient } from '@tanstack/react-query';
import { isObject, listOf, num, str, strings, text, type Json } from './decode';
import { readDepartments, type FlatDepartment } from './departments';
import { adminKey } from './keys';
import { adminPath, adminQuery, invalidateAreas, withParams } from './query';
import {
  isUnavailable,
  requireEnterprise,
  EnterpriseAdminApiError,
  type AdminApi,
} from './request';

export interface ShopOption {
  id: string;
  name: string;
  platform: string;
  status: string;
}

export interface ShopShare {
  id: string;
  shopId: string;
  shopName: string;
  userId: string;
  userDisplayName: string;
  userEmail: string;
  permission: string;
  status: string;
  expiresAt: string;
  createdAt: string;
}

export interface ShopGroup {
  id: string;
  name: string;
  description: string;
  shopCount: number;
  createdAt: string;
}

export interface UserOption {
  id: string;
  name: string;
  email: string;
}

export const SHOP_PERMISSIONS = ['read', 'write', 'admin'] as const;
export type ShopPermission = (typeof SHOP_PERMISSIONS)[number];

/** A shop as the pickers show it: its name (else shop name, else id) and its platform. */
export function decodeShop(row: Json): ShopOption {
  const id = text(row['id']);
  const platform = [
    str(row['platformName']) || str(row['platformCode']) || str(row['platformId']),
    str(row['marketplace']),
  ]
    .filter((part): part is string => !!part)
    .join(' ');
  return {
    id,
    name: str(row['name']) || str(row['shopName']) || id,
    platform,
    status: text(row['status']),
  };
}

export function decodeShare(row: Json): ShopShare {
  return {
    id: text(row['id']),
    shopId: text(row['shopId']),
    shopName: text(row['shopName']),
    userId: text(row['userId']),
    userDisplayName: text(row['userDisplayName']),
    userEmail: text(row['userEmail']),
    permission: text(row['permission']),
    status: text(row['status']),
    expiresAt: text(row['expiresAt']),
    createdAt: text(row['createdAt']),
  };
}

export async function readShops(api: AdminApi, signal?: AbortSignal): Promise<ShopOption[]> {
  const answer = await api.get('/seller/shops?limit=500', { signal });
  return listOf(isObject(answer) ? answer['data'] : answer).map(decodeShop);
}

export const shopOptionsQuery = (api: AdminApi) =>
  adminQuery('shop-options', api, [], (a, signal) => readShops(a, signal).catch(() => []));

export async function readUsers(api: AdminApi, signal?: AbortSignal): Promise<UserOption[]> {
  const eid = requireEnterprise(api);
  const answer = await api.get(adminPath`/enterprises/${eid}/users`, { signal });
  return listOf(answer).map((u) => ({
    id: text(u['id']),
    name: text(u['name']) || text(u['username']),
    email: text(u['primaryEmail']),
  }));
}

/** The enterprise's members as pickers offer them (kept with the members area's cache). */
export const userOptionsQuery = (api: AdminApi) =>
  adminQuery('members', api, ['options'], (a, signal) => readUsers(a, signal));

export interface ShopBindingData {
  shares: ShopShare[];
  shops: ShopOption[];
  users: UserOption[];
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

/** Shares, shops, users and departments at once; a failed part is empty. */
export async function readShopBinding(
  api: AdminApi,
  signal?: AbortSignal,
): Promise<ShopBindingData> {
  const [shares, shops, users, departments] = await Promise.all([
    orEmpty(
      api
        .get('/enterprise-admin/shop-membership?limit=2000', { signal })
        .then((a) => listOf(a).map(decodeShare)),
      [],
    ),
    orEmpty(readShops(api, signal), []),
    orEmpty(readUsers(api, signal), []),
    readDepartments(api, signal),
  ]);
  return {
    shares,
    shops,
    users,
    departments: departments.flat,
    departmentsAvailable: departments.available,
  };
}

export const shopBindingQuery = (api: AdminApi) =>
  adminQuery('shop-binding', api, [], readShopBinding);

export interface ShopGroupsData {
  groups: ShopGroup[];
  available: boolean;
}

/** Shop groups; 404, 405 or a "not found" message mean the feature is not offered. */
export function groupsUnavailable(e: unknown): boolean {
  return (
    isUnavailable(e, [404, 405]) ||
    (e instanceof EnterpriseAdminApiError && /not found/i.test(e.message))
  );
}

export async function readShopGroups(api: AdminApi, signal?: AbortSignal): Promise<ShopGroupsData> {
  try {
    const answer = await api.get('/enterprise-admin/shop-groups', { signal });
    return {
      groups: listOf(answer).map((g) => ({
        id: text(g['id']),
        name: text(g['name']),
        description: text(g['description']),
        shopCount: num(g['shopCount']) ?? 0,
        createdAt: text(g['createdAt']),
      })),
      available: true,
    };
  } catch (e) {
    if (groupsUnavailable(e)) return { groups: [], available: false };
    throw e;
  }
}

export const shopGroupsQuery = (api: AdminApi) =>
  adminQuery('shop-groups', api, [], readShopGroups);

export const shopGroupMembersQuery = (api: AdminApi, id: string | null) =>
  adminQuery(
    'shop-group-members',
    api,
    [id],
    async (a, signal) =>
      id
        ? strings(await a.get(adminPath`/enterprise-admin/shop-groups/${id}/members`, { signal }))
        : [],
    id !== null,
  );

export interface ResourceGrant {
  id: string;
  resourceId: string;
  resourceName: string;
}

export const resourceGrantsQuery = (api: AdminApi, roleName: string | null) =>
  adminQuery(
    'resource-grants',
    api,
    [roleName],
    async (a, signal) => {
      if (!roleName) return [];
      const answer = await a.get(withParams('/role-resource-grants', { roleId: roleName }), {
        signal,
      });
      return listOf(answer).map((g) => ({
        id: text(g['id']),
        resourceId: text(g['resourceId']),
        resourceName: text(g['resourceName']),
      }));
    },
    roleName !== null,
  );

export interface GrantRequest {
  shopIds: string[];
  shopGroupIds?: string[];
  userIds: string[];
  deptIds?: string[];
  permission: ShopPermission;
}

export interface GrantResult {
  created: number;
  skipped: number;
  failed: number;
}

/** The body of a grant: groups and departments only when they are offered and chosen. */
export function grantBody(
  choice: {
    shops: string[];
    groups: string[];
    users: string[];
    depts: string[];
    permission: ShopPermission;
  },
  groupsAvailable: boolean,
  departmentsAvailable: boolean,
): GrantRequest {
  const body: GrantRequest = {
    shopIds: choice.shops,
    userIds: choice.users,
    permission: choice.permission,
  };
  if (groupsAvailable && choice.groups.length > 0) body.shopGroupIds = choice.groups;
  if (groupsAvailable && departmentsAvailable && choice.depts.length > 0)
    body.deptIds = choice.depts;
  return body;
}

export function shopWrites(api: AdminApi, client: QueryClient) {
  const shares = () => invalidateAreas(client, 'shop-binding', 'overview', 'effective-permissions');
  const groups = () => invalidateAreas(client, 'shop-groups');
  return {
    grant: async (body: GrantRequest): Promise<GrantResult> => {
      const answer = await api.post('/enterprise-admin/shop-membership', body);
      await shares();
      const o = isObject(answer) ? answer : {};
      return {
        created: num(o['created']) ?? 0,
        skipped: num(o['skipped']) ?? 0,
        failed: Array.isArray(o['failed']) ? o['failed'].length : 0,
      };
    },
    revoke: async (id: string) => {
      await api.delete(adminPath`/enterprise-admin/shop-membership/${id}`);
      await shares();
    },
    bulkRevoke: async (shareIds: string[]) => {
      await api.post('/enterprise-admin/shop-membership/bulk-revoke', { shareIds });
      await shares();
    },
    saveGroup: async (id: string | null, name: string, description: string, shopIds: string[]) => {
      const body: Json = { name: name.trim(), shopIds };
      if (description.trim() !== '') body['description'] = description.trim();
      if (id) {
        await api.patch(adminPath`/enterprise-admin/shop-groups/${id}`, body);
        await client.invalidateQueries({
          queryKey: adminKey('shop-group-members', api.enterpriseId, id),
        });
      } else {
        await api.post('/enterprise-admin/shop-groups', body);
      }
      await groups();
    },
    deleteGroup: async (id: string) => {
      await api.delete(adminPath`/enterprise-admin/shop-groups/${id}`);
      await groups();
    },
    bindToRole: async (roleName: string, shopId: string) => {
      await api.post('/role-resource-grants', {
        roleId: roleName,
        resourceType: 'shop',
        resourceId: shopId,
      });
      await invalidateAreas(client, 'resource-grants', 'roles');
    },
    unbindFromRole: async (grantId: string) => {
      await api.delete(adminPath`/role-resource-grants/${grantId}`);
      await invalidateAreas(client, 'resource-grants', 'roles');
    },
  };
}
