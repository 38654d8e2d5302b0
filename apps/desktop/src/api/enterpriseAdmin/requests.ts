import type { QueryClient } from '@tanstack/react-query';
import { listOf, str, strings, text, type Json } from './decode';
import { adminPath, adminQuery, invalidateAreas, withParams } from './query';
import { isUnavailable, type AdminApi } from './request';
import { readEnterpriseRoles, type Role } from './roles';
import { readShops, type ShopOption } from './shops';

export const TARGET_TYPES = ['shop', 'module', 'role'] as const;
export type TargetType = (typeof TARGET_TYPES)[number];
export const REQUEST_PERMISSIONS = ['read', 'write', 'admin'] as const;
export type RequestPermission = (typeof REQUEST_PERMISSIONS)[number];
export const REQUEST_STATES = ['pending', 'approved', 'rejected', 'cancelled'] as const;

export interface PermissionRequest {
  id: string;
  targetType: string;
  targetIds: string[];
  requestedPermission: string;
  reason: string;
  state: string;
  requesterUserId: string;
  requester: string;
  createdAt: string;
}

export function decodeRequest(row: Json): PermissionRequest {
  const requester = row['requester'];
  return {
    id: text(row['id']),
    targetType: text(row['targetType']),
    targetIds: strings(row['targetIds']),
    requestedPermission: text(row['requestedPermission']),
    reason: text(row['reason']),
    state: text(row['state']),
    requesterUserId: text(row['requesterUserId']),
    requester:
      typeof requester === 'object' && requester !== null && !Array.isArray(requester)
        ? text((requester as Json)['displayName']) || text((requester as Json)['email'])
        : (str(requester) ?? ''),
    createdAt: text(row['createdAt']),
  };
}

export interface RequestList {
  requests: PermissionRequest[];
  available: boolean;
}

async function readList(api: AdminApi, path: string, signal?: AbortSignal): Promise<RequestList> {
  try {
    const answer = await api.get(path, { signal });
    return {
      requests: Array.isArray(answer) ? listOf(answer).map(decodeRequest) : [],
      available: true,
    };
  } catch (e) {
    if (isUnavailable(e)) return { requests: [], available: false };
    throw e;
  }
}

export const myRequestsQuery = (api: AdminApi) =>
  adminQuery('permission-requests', api, ['mine'], (a, signal) =>
    readList(a, '/enterprise-admin/permission-requests?mine=1&limit=200', signal),
  );

export const requestQueueQuery = (api: AdminApi, state: string, enabled: boolean) =>
  adminQuery(
    'permission-requests',
    api,
    ['queue', state],
    (a, signal) =>
      readList(
        a,
        withParams('/enterprise-admin/permission-requests', {
          limit: 500,
          state: state || undefined,
        }),
        signal,
      ),
    enabled,
  );

export interface TargetOptions {
  shops: ShopOption[];
  roles: Role[];
}

export const requestTargetsQuery = (api: AdminApi) =>
  adminQuery('request-targets', api, [], async (a, signal) => {
    const [shops, roles] = await Promise.all([
      readShops(a, signal).catch(() => []),
      readEnterpriseRoles(a, signal).catch(() => []),
    ]);
    return { shops, roles } satisfies TargetOptions;
  });

export interface RequestDraft {
  targetType: TargetType;
  targetIds: string[];
  requestedPermission: RequestPermission;
  reason: string;
}

/** The request's body: the reason trimmed, left out when blank. */
export function requestBody(draft: RequestDraft): Json {
  const body: Json = {
    targetType: draft.targetType,
    targetIds: draft.targetIds,
    requestedPermission: draft.requestedPermission,
  };
  if (draft.reason.trim() !== '') body['reason'] = draft.reason.trim();
  return body;
}

/** The target column: up to two ids joined, else their number. */
export function targetSummary(ids: readonly string[]): { ids: string } | { count: number } {
  return ids.length <= 2 ? { ids: ids.join(', ') } : { count: ids.length };
}

export function requestWrites(api: AdminApi, client: QueryClient) {
  // A decision changes the requester's permissions too.
  const done = () =>
    invalidateAreas(
      client,
      'permission-requests',
      'overview',
      'effective-permissions',
      'shop-binding',
      'members',
    );
  const note = (text: string): Json => (text.trim() === '' ? {} : { note: text.trim() });
  return {
    submit: async (draft: RequestDraft) => {
      await api.post('/enterprise-admin/permission-requests', requestBody(draft));
      await done();
    },
    approve: async (id: string, text: string) => {
      await api.post(adminPath`/enterprise-admin/permission-requests/${id}/approve`, note(text));
      await done();
    },
    reject: async (id: string, text: string) => {
      await api.post(adminPath`/enterprise-admin/permission-requests/${id}/reject`, note(text));
      await done();
    },
    cancel: async (id: string) => {
      await api.post(adminPath`/enterprise-admin/permission-requests/${id}/cancel`);
      await done();
    },
  };
}
