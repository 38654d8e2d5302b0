import { resolveApiBase } from '../client';
import { act, call, defined, nonBlank, path, type CallOptions } from './request';

export type ApiKeyMode = 'live' | 'sandbox';

export interface ApiKey {
  id: string;
  keyPrefix: string;
  label?: string;
  status?: string;
  mode: string;
  scopes: string[];
  lastUsedAt?: string;
  usedToday?: number;
  /** None or 0 means no limit. */
  dailyLimit?: number | null;
  [field: string]: unknown;
}

/** A new key; `key` is the full secret and is returned only once. */
export interface CreatedApiKey extends ApiKey {
  key: string;
}

export interface Webhook {
  id: string;
  url: string;
  events: string[];
  status?: string;
  [field: string]: unknown;
}

export interface WebhookDelivery {
  id: string;
  eventType: string;
  attempts: number;
  statusCode?: number;
  status: string;
  [field: string]: unknown;
}

export interface PublishableKey {
  id: string;
  keyMasked: string;
  label?: string;
  status?: string;
  /** Empty means any origin may use the key. */
  allowedOrigins: string[];
  [field: string]: unknown;
}

export interface CreatedPublishableKey {
  key: string;
  keyMasked: string;
  allowedOrigins: string[];
  [field: string]: unknown;
}

export function listApiKeys(options?: CallOptions): Promise<ApiKey[]> {
  return call('GET', '/quilora/devportal/api-keys', { options });
}

/** Issues an API key; a blank label is left out. */
export function createApiKey(
  key: { scopes: string[]; label?: string; mode?: ApiKeyMode },
  options?: CallOptions,
): Promise<CreatedApiKey> {
  const { scopes, label, mode = 'live' } = key;
  return call('POST', '/quilora/devportal/api-keys', {
    body: defined({ scopes, label: nonBlank(label), mode }),
    options,
  });
}

export function revokeApiKey(keyId: string, options?: CallOptions): Promise<void> {
  return act('DELETE', path`/quilora/devportal/api-keys/${keyId}`, { options });
}

/** Sets the key's daily request quota; 0, also sent for anything not above 0, means no limit. */
export function setApiKeyQuota(
  keyId: string,
  dailyLimit: number,
  options?: CallOptions,
): Promise<void> {
  const limit = Number.isFinite(dailyLimit) && dailyLimit > 0 ? dailyLimit : 0;
  return act('PUT', path`/quilora/devportal/api-keys/${keyId}/quota`, {
    body: { dailyLimit: limit },
    options,
  });
}

export function listWebhooks(options?: CallOptions): Promise<Webhook[]> {
  return call('GET', '/quilora/devportal/webhooks', { options });
}

/** A registered endpoint; `secret` signs its deliveries and is returned only here. */
export interface AddedWebhook {
  id?: string;
  secret?: string;
  [field: string]: unknown;
}

export function addWebhook(
  webhook: { url: string; events: string[] },
  options?: CallOptions,
): Promise<AddedWebhook> {
  const { url, events } = webhook;
  return call('POST', '/quilora/devportal/webhooks', { body: { url, events }, options });
}

export function deleteWebhook(webhookId: string, options?: CallOptions): Promise<void> {
  return act('DELETE', path`/quilora/devportal/webhooks/${webhookId}`, { options });
}

export function updateWebhook(
  webhookId: string,
  webhook: { url: string; events: string[] },
  options?: CallOptions,
): Promise<void> {
  const { url, events } = webhook;
  return act('PUT', path`/quilora/devportal/webhooks/${webhookId}`, {
    body: { url, events },
    options,
  });
}

export function listWebhookDeliveries(
  filter: { endpointId?: string; status?: string } = {},
  options?: CallOptions,
): Promise<WebhookDelivery[]> {
  const { endpointId, status } = filter;
  return call('GET', '/quilora/devportal/webhooks/deliveries', {
    query: { endpointId, status },
    options,
  });
}

export function retryWebhookDelivery(deliveryId: string, options?: CallOptions): Promise<void> {
  return act('POST', path`/quilora/devportal/webhooks/deliveries/${deliveryId}/retry`, { options });
}

export function listPublishableKeys(options?: CallOptions): Promise<PublishableKey[]> {
  return call('GET', '/quilora/publishable-keys', { options });
}

/** Issues a publishable key; a blank label and an empty origin list are left out (open to any origin). */
export function createPublishableKey(
  key: { label?: string; allowedOrigins?: string[] } = {},
  options?: CallOptions,
): Promise<CreatedPublishableKey> {
  const { label, allowedOrigins } = key;
  const origins =
    allowedOrigins !== undefined && allowedOrigins.length > 0 ? allowedOrigins : undefined;
  return call('POST', '/quilora/publishable-keys', {
    body: defined({ label: nonBlank(label), allowedOrigins: origins }),
    options,
  });
}

/** Replaces the origins allowed to use the key; an empty list allows any. */
export function setPublishableKeyOrigins(
  keyId: string,
  allowedOrigins: string[],
  options?: CallOptions,
): Promise<void> {
  return act('POST', path`/quilora/publishable-keys/${keyId}/origins`, {
    body: { allowedOrigins },
    options,
  });
}

export function revokePublishableKey(keyId: string, options?: CallOptions): Promise<void> {
  return act('POST', path`/quilora/publishable-keys/${keyId}/revoke`, { options });
}

/** Address of the open platform's API documentation, for a link; it is not fetched. */
export function apiDocsUrl(): string {
  return `${resolveApiBase()}/quilora/open/docs`;
}
