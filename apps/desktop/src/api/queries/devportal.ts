import { mutationOptions, queryOptions, type QueryClient } from '@tanstack/react-query';
import {
  addWebhook,
  createApiKey,
  createPublishableKey,
  deleteWebhook,
  listApiKeys,
  listPublishableKeys,
  listWebhookDeliveries,
  listWebhooks,
  retryWebhookDelivery,
  revokeApiKey,
  revokePublishableKey,
  setApiKeyQuota,
  setPublishableKeyOrigins,
  updateWebhook,
  type ApiKeyMode,
} from '../catalogue/devportal';
import { areaKeys } from './keys';

export const devportalKeys = {
  ...areaKeys('devportal'),
  deliveries: (endpointId: string) => ['devportal', 'deliveries', endpointId] as const,
};

export const listApiKeysQuery = () =>
  queryOptions({
    queryKey: devportalKeys.part('apiKeys'),
    queryFn: ({ signal }) => listApiKeys({ signal }),
  });

export const listWebhooksQuery = () =>
  queryOptions({
    queryKey: devportalKeys.part('webhooks'),
    queryFn: ({ signal }) => listWebhooks({ signal }),
  });

export const listPublishableKeysQuery = () =>
  queryOptions({
    queryKey: devportalKeys.part('publishableKeys'),
    queryFn: ({ signal }) => listPublishableKeys({ signal }),
  });

export const listWebhookDeliveriesQuery = (endpointId: string) =>
  queryOptions({
    queryKey: devportalKeys.deliveries(endpointId),
    queryFn: ({ signal }) => listWebhookDeliveries({ endpointId }, { signal }),
  });

// Writes do not reload by themselves: the page reloads after each answer,
// so an answer that must be shown (a secret) is shown first.
export const createApiKeyMutation = () =>
  mutationOptions({
    mutationFn: (key: { scopes: string[]; label?: string; mode: ApiKeyMode }) => createApiKey(key),
  });

export const createPublishableKeyMutation = () =>
  mutationOptions({
    mutationFn: (key: { label?: string; allowedOrigins?: string[] }) => createPublishableKey(key),
  });

export const addWebhookMutation = () =>
  mutationOptions({
    mutationFn: (webhook: { url: string; events: string[] }) => addWebhook(webhook),
  });

export const revokeApiKeyMutation = () =>
  mutationOptions({ mutationFn: (keyId: string) => revokeApiKey(keyId) });

export const setApiKeyQuotaMutation = () =>
  mutationOptions({
    mutationFn: ({ keyId, dailyLimit }: { keyId: string; dailyLimit: number }) =>
      setApiKeyQuota(keyId, dailyLimit),
  });

export const revokePublishableKeyMutation = () =>
  mutationOptions({ mutationFn: (keyId: string) => revokePublishableKey(keyId) });

export const setPublishableKeyOriginsMutation = () =>
  mutationOptions({
    mutationFn: ({ keyId, origins }: { keyId: string; origins: string[] }) =>
      setPublishableKeyOrigins(keyId, origins),
  });

export const updateWebhookMutation = () =>
  mutationOptions({
    mutationFn: ({ id, url, events }: { id: string; url: string; events: string[] }) =>
      updateWebhook(id, { url, events }),
  });

export const deleteWebhookMutation = () =>
  mutationOptions({ mutationFn: (id: string) => deleteWebhook(id) });

export const retryWebhookDeliveryMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: ({ deliveryId }: { deliveryId: string; endpointId: string }) =>
      retryWebhookDelivery(deliveryId),
    onSuccess: (_answer, { endpointId }) =>
      client.invalidateQueries({ queryKey: devportalKeys.deliveries(endpointId) }),
  });

/** Reloads the three lists; a failure shows in the lists' own error state. */
export function reloadDevportal(client: QueryClient): Promise<void> {
  return client.invalidateQueries({
    predicate: (q) => q.queryKey[0] === 'devportal' && q.queryKey[1] !== 'deliveries',
  });
}
