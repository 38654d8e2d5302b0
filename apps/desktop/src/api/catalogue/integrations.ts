import { act, call, path, type CallOptions, type JsonObject } from './request';

export interface CustomDomain {
  id: string;
  hostname: string;
  status: string;
  tlsStatus?: string;
  verifiedAt?: string | number;
  /** Target of the CNAME record to create. */
  cnameTarget?: string;
  /** Value of the TXT record to create. */
  verifyToken?: string;
  [field: string]: unknown;
}

export interface ShopConnection {
  id: string;
  platform: string;
  shopDomain: string;
  status: string;
  /** Present when real credentials back the connection. */
  credentialRef?: string;
  lastCheckedAt?: string | number;
  [field: string]: unknown;
}

export interface CredentialField {
  name: string;
  label?: string;
  isSecret: boolean;
  sensitive?: boolean;
  required?: boolean;
}

export interface PlatformCredentials {
  platform: string;
  label: string;
  configured: boolean;
  metadata?: JsonObject;
  rotatedAt?: string | number;
  fields: CredentialField[];
  [field: string]: unknown;
}

export function listDomains(options?: CallOptions): Promise<CustomDomain[]> {
  return call('GET', '/quilora/domains', { options });
}

export function addDomain(hostname: string, options?: CallOptions): Promise<void> {
  return act('POST', '/quilora/domains', { body: { hostname }, options });
}

export function verifyDomain(domainId: string, options?: CallOptions): Promise<void> {
  return act('POST', path`/quilora/domains/${domainId}/verify`, { options });
}

export function refreshDomainTls(domainId: string, options?: CallOptions): Promise<void> {
  return act('POST', path`/quilora/domains/${domainId}/refresh`, { options });
}

export function deleteDomain(domainId: string, options?: CallOptions): Promise<void> {
  return act('DELETE', path`/quilora/domains/${domainId}`, { options });
}

export function listIntegrations(options?: CallOptions): Promise<ShopConnection[]> {
  return call('GET', '/quilora/integrations', { options });
}

/**
 * Starts installing the platform's app for `shop`; answers the authorisation
 * page to open. The address comes from outside: check its scheme before
 * opening it.
 */
export function startAppInstall(
  platform: string,
  shop: string,
  options?: CallOptions,
): Promise<{ url: string }> {
  return call('GET', path`/quilora/apps/${platform}/install`, { query: { shop }, options });
}

export function addIntegration(
  connection: { platform: string; shopDomain: string },
  options?: CallOptions,
): Promise<void> {
  const { platform, shopDomain } = connection;
  return act('POST', '/quilora/integrations', { body: { platform, shopDomain }, options });
}

export function setIntegrationStatus(
  integrationId: string,
  status: 'connected' | 'disconnected',
  options?: CallOptions,
): Promise<void> {
  return act('PUT', path`/quilora/integrations/${integrationId}/status`, {
    body: { status },
    options,
  });
}

export function deleteIntegration(integrationId: string, options?: CallOptions): Promise<void> {
  return act('DELETE', path`/quilora/integrations/${integrationId}`, { options });
}

export function listPlatformCredentials(options?: CallOptions): Promise<PlatformCredentials[]> {
  return call('GET', '/quilora/credentials', { options });
}

/** Saves the platform's credential fields (field name to value). */
export function saveCredentials(
  platform: string,
  fields: Record<string, string>,
  options?: CallOptions,
): Promise<void> {
  return act('PUT', path`/quilora/credentials/${platform}`, { body: { fields }, options });
}

export function testCredentials(platform: string, options?: CallOptions): Promise<JsonObject> {
  return call('POST', path`/quilora/credentials/${platform}/test`, { options });
}

export function deleteCredentials(platform: string, options?: CallOptions): Promise<void> {
  return act('DELETE', path`/quilora/credentials/${platform}`, { options });
}

/** Takes the platform credentials found in the server's environment; answers the platforms imported. */
export function importCredentialsFromEnv(options?: CallOptions): Promise<{ imported: string[] }> {
  return call('POST', '/quilora/credentials/import-env', { body: {}, options });
}
