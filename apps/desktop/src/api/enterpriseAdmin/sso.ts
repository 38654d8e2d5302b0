import type { QueryClient } from '@tanstack/react-query';
import { bool, isObject, listOf, str, text, type Json } from './decode';
import { adminPath, adminQuery, invalidateAreas, withParams } from './query';
import { isUnavailable, type AdminApi } from './request';

// Single sign-on connections: read, written, tested, described.

export interface SsoConnection {
  id: string;
  name: string;
  provider: string | null;
  protocol: string | null;
  isEnabled: boolean;
  enforceLogin: boolean;
  config: Json;
  updatedAt: string | null;
}

export function decodeConnection(row: Json): SsoConnection {
  return {
    id: text(row['id']),
    name: text(row['name']),
    provider: str(row['provider']) ?? null,
    protocol: str(row['protocol']) ?? null,
    isEnabled: bool(row['isEnabled']) ?? false,
    enforceLogin: bool(row['enforceLogin']) ?? false,
    config: isObject(row['config']) ? row['config'] : {},
    updatedAt: str(row['updatedAt']) ?? null,
  };
}

export type SsoRead = { available: true; connections: SsoConnection[] } | { available: false };

/** The connections; a backend without the feature (404, 501) reads as unavailable. */
export async function readSso(api: AdminApi, signal?: AbortSignal): Promise<SsoRead> {
  try {
    const answer = await api.get('/sso', { signal });
    return { available: true, connections: listOf(answer).map(decodeConnection) };
  } catch (e) {
    if (isUnavailable(e)) return { available: false };
    throw e;
  }
}

export const ssoQuery = (api: AdminApi) => adminQuery('sso', api, [], readSso);

export interface SsoTestResult {
  ok: boolean;
  items: { field: string; pass: boolean; message: string }[];
  discoveryMessage: string | null;
  discoveryReachable: boolean | null;
}

export interface SsoBody {
  provider: string;
  name: string;
  isEnabled: boolean;
  enforceLogin: boolean;
  config: Record<string, string>;
}

export function ssoWrites(api: AdminApi, client: QueryClient) {
  const done = () => invalidateAreas(client, 'sso');
  return {
    create: async (body: SsoBody) => {
      await api.post('/sso', body);
      await done();
    },
    update: async (id: string, body: SsoBody) => {
      await api.patch(adminPath`/sso/${id}`, body);
      await done();
    },
    remove: async (id: string) => {
      await api.delete(adminPath`/sso/${id}`);
      await done();
    },
    /** Changes nothing cached. */
    test: async (id: string, probe: boolean): Promise<SsoTestResult> => {
      const answer = await api.post(
        withParams(adminPath`/sso/${id}/test`, { probe: probe ? 1 : undefined }),
      );
      const a = isObject(answer) ? answer : {};
      return {
        ok: bool(a['ok']) ?? false,
        items: listOf(a['items']).map((i) => ({
          field: text(i['field']),
          pass: bool(i['pass']) ?? false,
          message: text(i['message']),
        })),
        discoveryMessage: str(a['discoveryMessage']) ?? null,
        discoveryReachable: bool(a['discoveryReachable']) ?? null,
      };
    },
    metadata: async (id: string): Promise<string> => {
      const answer = await api.get(adminPath`/sso/${id}/sp-metadata`);
      return typeof answer === 'string' ? answer : JSON.stringify(answer ?? '', null, 2);
    },
  };
}
