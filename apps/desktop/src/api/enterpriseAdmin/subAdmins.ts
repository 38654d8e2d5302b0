import type { QueryClient } from '@tanstack/react-query';
import { isObject, level, listOf, strings, text, type Json } from './decode';
import { adminPath, adminQuery, invalidateAreas } from './query';
import type { AdminApi } from './request';

export interface ModuleLevel {
  dataScope: number;
  managedDeptIds: string[];
  managedShopIds: string[];
}

export interface SubAdminGrant {
  id: string;
  userId: string;
  userDisplayName: string;
  userEmail: string;
  moduleScopes: string[];
  dataScope: number;
  managedDeptIds: string[];
  managedShopIds: string[];
  moduleDataScopes: Record<string, ModuleLevel> | undefined;
  notes: string;
  grantedAt: string;
  revokedAt: string;
}

export interface SubAdminTemplate {
  id: string;
  label: string;
  description: string;
  moduleScopes: string[];
  dataScope: number;
}

function decodeLevels(value: unknown): Record<string, ModuleLevel> | undefined {
  if (!isObject(value)) return undefined;
  const out: Record<string, ModuleLevel> = {};
  for (const [pattern, v] of Object.entries(value)) {
    if (!isObject(v)) continue;
    out[pattern] = {
      dataScope: level(v['dataScope']),
      managedDeptIds: strings(v['managedDeptIds']),
      managedShopIds: strings(v['managedShopIds']),
    };
  }
  return out;
}

export function decodeGrant(row: Json): SubAdminGrant {
  return {
    id: text(row['id']),
    userId: text(row['userId']),
    userDisplayName: text(row['userDisplayName']),
    userEmail: text(row['userEmail']),
    moduleScopes: strings(row['moduleScopes']),
    dataScope: level(row['dataScope']),
    managedDeptIds: strings(row['managedDeptIds']),
    managedShopIds: strings(row['managedShopIds']),
    moduleDataScopes: decodeLevels(row['moduleDataScopes']),
    notes: text(row['notes']),
    grantedAt: text(row['grantedAt']),
    revokedAt: text(row['revokedAt']),
  };
}

export const subAdminsQuery = (api: AdminApi) =>
  adminQuery('sub-admins', api, [], async (a, signal) =>
    listOf(await a.get('/sub-admins', { signal })).map(decodeGrant),
  );

export const subAdminTemplatesQuery = (api: AdminApi) =>
  adminQuery('sub-admin-templates', api, [], async (a, signal) =>
    listOf(await a.get('/sub-admins/templates', { signal }).catch(() => [])).map((t) => ({
      id: text(t['id']),
      label: text(t['label']),
      description: text(t['description']),
      moduleScopes: strings(t['moduleScopes']),
      dataScope: level(t['dataScope']),
    })),
  );

export interface GrantDraft {
  userId: string;
  moduleScopes: string[];
  dataScope: number;
  managedDeptIds: string[];
  managedShopIds: string[];
  /** Own levels of chosen patterns. */
  moduleDataScopes: Record<string, ModuleLevel>;
  notes: string;
}

/** The body of a grant: lists only at level 2, per-module levels of chosen patterns only. */
export function grantBody(draft: GrantDraft, withUser: boolean): Json {
  const custom = draft.dataScope === 2;
  const body: Json = {
    moduleScopes: draft.moduleScopes,
    dataScope: draft.dataScope,
    managedDeptIds: custom ? draft.managedDeptIds : [],
    managedShopIds: custom ? draft.managedShopIds : [],
  };
  if (withUser) body['userId'] = draft.userId;
  const levels: Record<string, Json> = {};
  for (const pattern of draft.moduleScopes) {
    const own = draft.moduleDataScopes[pattern];
    if (!own) continue;
    levels[pattern] =
      own.dataScope === 2
        ? { dataScope: 2, managedDeptIds: own.managedDeptIds, managedShopIds: own.managedShopIds }
        : { dataScope: own.dataScope };
  }
  if (Object.keys(levels).length > 0) body['moduleDataScopes'] = levels;
  if (draft.notes.trim() !== '') body['notes'] = draft.notes.trim();
  return body;
}

const REJECTS_LEVELS =
  /moduleDataScopes|module_data_scopes|column.*does not exist|unknown.*property|moduledatascopes/i;

/**
 * Whether dropping the per-module levels would widen the grant: a module
 * level narrower than the global one (a higher number is narrower; level 2
 * counts as narrower than 1) would then fall back to the global level.
 */
export function overridesNarrower(draft: GrantDraft): boolean {
  const global = draft.dataScope;
  return draft.moduleScopes.some((pattern) => {
    const own = draft.moduleDataScopes[pattern];
    return own !== undefined && narrowerThan(own.dataScope, global);
  });
}

function rank(levelValue: number): number {
  // Breadth from widest to narrowest: 1 all, 2 custom, 4 own department and below, 3 own department, 5 own data.
  return [0, 0, 1, 3, 2, 4][levelValue] ?? 4;
}

function narrowerThan(a: number, b: number): boolean {
  return rank(a) > rank(b);
}

export type SaveOutcome = 'saved' | 'degraded';

export class NarrowerLevelsRefused extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'NarrowerLevelsRefused';
  }
}

export function subAdminWrites(api: AdminApi, client: QueryClient) {
  const done = () => invalidateAreas(client, 'sub-admins', 'members', 'effective-permissions');
  const send = (id: string | null, body: Json) =>
    id ? api.patch(adminPath`/sub-admins/${id}`, body) : api.post('/sub-admins', body);
  return {
    /**
     * Saves a grant. When the backend rejects per-module levels, the grant is
     * sent again without them only if none of them is narrower than the
     * global level (so nothing is widened); otherwise nothing is saved.
     */
    save: async (
      id: string | null,
      draft: GrantDraft,
      refusedText: string,
    ): Promise<SaveOutcome> => {
      const body = grantBody(draft, id === null);
      try {
        await send(id, body);
        await done();
        return 'saved';
      } catch (e) {
        const message = e instanceof Error ? e.message : '';
        if (!('moduleDataScopes' in body) || !REJECTS_LEVELS.test(message)) throw e;
        if (overridesNarrower(draft)) throw new NarrowerLevelsRefused(refusedText);
        const { moduleDataScopes: _dropped, ...rest } = body;
        await send(id, rest);
        await done();
        return 'degraded';
      }
    },
    revoke: async (id: string) => {
      await api.delete(adminPath`/sub-admins/${id}`);
      await done();
    },
  };
}
