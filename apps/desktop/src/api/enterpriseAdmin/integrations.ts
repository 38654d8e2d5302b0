import type { QueryClient } from '@tanstack/react-query';
import { bool, isObject, listOf, str, text } from './decode';
import { adminPath, adminQuery, invalidateAreas } from './query';
import type { AdminApi } from './request';

// The enterprise's own applications on the messaging platforms.

export interface IntegrationSetting {
  provider: string;
  configured: boolean;
  platformFallback: boolean;
  lastTestedAt: string | null;
  appId: string | null;
  corpId: string | null;
  agentId: string | null;
  hasSecret: boolean;
  approvalCodes: Record<string, string>;
}

export async function readIntegrations(
  api: AdminApi,
  signal?: AbortSignal,
): Promise<IntegrationSetting[]> {
  return listOf(await api.get('/integrations/settings', { signal })).map((s) => {
    const codes: Record<string, string> = {};
    if (isObject(s['approvalCodes']))
      for (const [k, v] of Object.entries(s['approvalCodes']))
        if (typeof v === 'string') codes[k] = v;
    return {
      provider: text(s['provider']),
      configured: bool(s['configured']) ?? false,
      platformFallback: bool(s['platformFallback']) ?? false,
      lastTestedAt: str(s['lastTestedAt']) ?? null,
      appId: str(s['appId']) ?? null,
      corpId: str(s['corpId']) ?? null,
      agentId: str(s['agentId']) ?? null,
      hasSecret: bool(s['hasSecret']) ?? false,
      approvalCodes: codes,
    };
  });
}

export const integrationsQuery = (api: AdminApi) =>
  adminQuery('integrations', api, [], readIntegrations);

export function integrationWrites(api: AdminApi, client: QueryClient) {
  const done = () => invalidateAreas(client, 'integrations');
  return {
    save: async (provider: string, body: Record<string, unknown>) => {
      await api.put(adminPath`/integrations/settings/${provider}`, body);
      await done();
    },
    test: async (provider: string): Promise<{ ok: boolean; error: string | null }> => {
      const answer = await api.post(adminPath`/integrations/settings/${provider}/test`);
      await done();
      const a = isObject(answer) ? answer : {};
      return { ok: bool(a['ok']) ?? false, error: str(a['error']) ?? null };
    },
    remove: async (provider: string) => {
      await api.delete(adminPath`/integrations/settings/${provider}`);
      await done();
    },
  };
}
