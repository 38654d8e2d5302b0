import { mutationOptions, queryOptions, type QueryClient } from '@tanstack/react-query';
import {
  addDomain,
  addIntegration,
  deleteCredentials,
  deleteDomain,
  deleteIntegration,
  importCredentialsFromEnv,
  listDomains,
  listIntegrations,
  listPlatformCredentials,
  refreshDomainTls,
  saveCredentials,
  setIntegrationStatus,
  startAppInstall,
  testCredentials,
  verifyDomain,
} from '../catalogue/integrations';
import { areaKeys } from './keys';

export const integrationsKeys = areaKeys('integrations');

export const listDomainsQuery = () =>
  queryOptions({
    queryKey: integrationsKeys.part('domains'),
    queryFn: ({ signal }) => listDomains({ signal }),
  });

export const listIntegrationsQuery = () =>
  queryOptions({
    queryKey: integrationsKeys.part('integrations'),
    queryFn: ({ signal }) => listIntegrations({ signal }),
  });

export const listPlatformCredentialsQuery = () =>
  queryOptions({
    queryKey: integrationsKeys.part('platformCredentials'),
    queryFn: ({ signal }) => listPlatformCredentials({ signal }),
  });

const reload = (client: QueryClient, part: string) => () =>
  client.invalidateQueries({ queryKey: integrationsKeys.part(part) });

export const addDomainMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: (hostname: string) => addDomain(hostname),
    onSuccess: reload(client, 'domains'),
  });

export type DomainOperation = 'verify' | 'refresh' | 'delete';

const DOMAIN_OPERATIONS = { verify: verifyDomain, refresh: refreshDomainTls, delete: deleteDomain };

export const domainOperationMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: ({ id, op }: { id: string; op: DomainOperation }) => DOMAIN_OPERATIONS[op](id),
    onSettled: reload(client, 'domains'),
  });

export const addIntegrationMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: (connection: { platform: string; shopDomain: string }) =>
      addIntegration(connection),
    onSuccess: reload(client, 'integrations'),
  });

export const setIntegrationStatusMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: ({ id, status }: { id: string; status: 'connected' | 'disconnected' }) =>
      setIntegrationStatus(id, status),
    onSuccess: reload(client, 'integrations'),
  });

export const deleteIntegrationMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: (id: string) => deleteIntegration(id),
    onSuccess: reload(client, 'integrations'),
  });

export const startAppInstallMutation = () =>
  mutationOptions({
    mutationFn: ({ platform, shop }: { platform: string; shop: string }) =>
      startAppInstall(platform, shop),
  });

export const saveCredentialsMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: ({ platform, fields }: { platform: string; fields: Record<string, string> }) =>
      saveCredentials(platform, fields),
    onSuccess: reload(client, 'platformCredentials'),
  });

export const testCredentialsMutation = () =>
  mutationOptions({ mutationFn: (platform: string) => testCredentials(platform) });

export const deleteCredentialsMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: (platform: string) => deleteCredentials(platform),
    onSuccess: reload(client, 'platformCredentials'),
  });

export const importCredentialsMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: () => importCredentialsFromEnv(),
    onSuccess: reload(client, 'platformCredentials'),
  });
