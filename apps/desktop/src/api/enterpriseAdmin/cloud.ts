import type { QueryClient } from '@tanstack/react-query';
import { bool, isObject, listOf, num, str, strings, text, type Json } from './decode';
import { adminPath, adminQuery, invalidateAreas } from './query';
import type { AdminApi } from './request';

// Cloud credentials and the cloud accounts that use them.

export interface CloudCredential {
  id: string;
  name: string;
  provider: string;
  accessKeyId: string | null;
  region: string | null;
  status: string;
  lastVerifiedAt: string | null;
}

export interface CloudAccount {
  id: string;
  name: string;
  provider: string;
  credentialId: string | null;
  credentialName: string | null;
  balance: number | null;
  balanceCurrency: string | null;
  monthlySpend: number | null;
  dailyAvgSpend: number | null;
  budgetAmount: number | null;
  regionList: string[];
  status: string;
  estimatedDaysLeft: number | null;
  lastCheckAt: string | null;
  lastCheckError: string | null;
}

const orNull = <T>(v: T | undefined): T | null => v ?? null;

function decodeCredential(c: Json): CloudCredential {
  return {
    id: text(c['id']),
    name: text(c['name']),
    provider: text(c['provider']),
    accessKeyId: orNull(str(c['accessKeyId'])),
    region: orNull(str(c['region'])),
    status: text(c['status'], 'pending'),
    lastVerifiedAt: orNull(str(c['lastVerifiedAt'])),
  };
}

export function decodeAccount(a: Json): CloudAccount {
  return {
    id: text(a['id']),
    name: text(a['name']),
    provider: text(a['provider']),
    credentialId: orNull(str(a['credentialId'])),
    credentialName: orNull(str(a['credentialName'])),
    balance: orNull(num(a['balance'])),
    balanceCurrency: orNull(str(a['balanceCurrency'])),
    monthlySpend: orNull(num(a['monthlySpend'])),
    dailyAvgSpend: orNull(num(a['dailyAvgSpend'])),
    budgetAmount: orNull(num(a['budgetAmount'])),
    regionList: strings(a['regionList']),
    status: text(a['status'], 'pending'),
    estimatedDaysLeft: orNull(num(a['estimatedDaysLeft'])),
    lastCheckAt: orNull(str(a['lastCheckAt'])),
    lastCheckError: orNull(str(a['lastCheckError'])),
  };
}

export async function readCredentials(
  api: AdminApi,
  signal?: AbortSignal,
): Promise<CloudCredential[]> {
  return listOf(await api.get('/cloud-credentials', { signal })).map(decodeCredential);
}

export async function readAccounts(api: AdminApi, signal?: AbortSignal): Promise<CloudAccount[]> {
  return listOf(await api.get('/cloud-accounts', { signal })).map(decodeAccount);
}

export const credentialsQuery = (api: AdminApi) =>
  adminQuery('cloud-credentials', api, [], readCredentials);
export const accountsQuery = (api: AdminApi) => adminQuery('cloud-accounts', api, [], readAccounts);

export interface Diagnosis {
  status: string;
  message: string;
  account: CloudAccount;
}

export const diagnosisQuery = (api: AdminApi, id: string) =>
  adminQuery(
    'cloud-diagnosis',
    api,
    [id],
    async (a, signal): Promise<Diagnosis> => {
      const d = await a.get(adminPath`/cloud-accounts/${id}/diagnose`, { signal });
      const body = isObject(d) ? d : {};
      return {
        status: text(body['status'], 'error'),
        message: text(body['message']),
        account: decodeAccount(body),
      };
    },
    id !== '',
  );

export function cloudWrites(api: AdminApi, client: QueryClient) {
  const credentials = () => invalidateAreas(client, 'cloud-credentials', 'cloud-accounts');
  const accounts = () => invalidateAreas(client, 'cloud-accounts', 'cloud-diagnosis');
  return {
    createCredential: async (body: Record<string, unknown>) => {
      await api.post('/cloud-credentials', body);
      await credentials();
    },
    updateCredential: async (id: string, body: Record<string, unknown>) => {
      await api.patch(adminPath`/cloud-credentials/${id}`, body);
      await credentials();
    },
    verifyCredential: async (id: string): Promise<{ valid: boolean; message: string }> => {
      const answer = await api.post(adminPath`/cloud-credentials/${id}/verify`);
      await credentials();
      const a = isObject(answer) ? answer : {};
      return { valid: bool(a['valid']) ?? false, message: text(a['message']) };
    },
    removeCredential: async (id: string) => {
      await api.delete(adminPath`/cloud-credentials/${id}`);
      await credentials();
    },
    createAccount: async (body: Record<string, unknown>) => {
      await api.post('/cloud-accounts', body);
      await accounts();
    },
    updateAccount: async (id: string, body: Record<string, unknown>) => {
      await api.patch(adminPath`/cloud-accounts/${id}`, body);
      await accounts();
    },
    checkAccount: async (id: string) => {
      await api.post(adminPath`/cloud-accounts/${id}/check`);
      await accounts();
    },
    checkAll: async (): Promise<{ checked: number; succeeded: number; failed: number }> => {
      const answer = await api.post('/cloud-accounts/check-all');
      await accounts();
      const a = isObject(answer) ? answer : {};
      return {
        checked: num(a['checked']) ?? 0,
        succeeded: num(a['succeeded']) ?? 0,
        failed: num(a['failed']) ?? 0,
      };
    },
    removeAccount: async (id: string) => {
      await api.delete(adminPath`/cloud-accounts/${id}`);
      await accounts();
    },
  };
}
