import type { QueryClient } from '@tanstack/react-query';
import { bool, isObject, listOf, num, strings, text } from './decode';
import { adminQuery, invalidateAreas } from './query';
import type { AdminApi } from './request';

// Notification preferences of the signed-in user: the event catalogue, the
// switches and the quiet hours.

export interface NotificationEvent {
  eventType: string;
  domain: string;
  title: string;
  severity: string;
  defaultChannels: string[];
}

export interface NotificationPreference {
  eventType: string;
  channel: string;
  scopeLevel: string;
  isEnabled: boolean;
}

export interface QuietHours {
  startMinute: number | null;
  endMinute: number | null;
  digestEnabled: boolean;
}

export async function readCatalog(
  api: AdminApi,
  signal?: AbortSignal,
): Promise<NotificationEvent[]> {
  return listOf(await api.get('/notifications/catalog', { signal })).map((e) => ({
    eventType: text(e['eventType']),
    domain: text(e['domain']),
    title: text(e['title']),
    severity: text(e['severity'], 'info'),
    defaultChannels: strings(e['defaultChannels']),
  }));
}

export async function readPreferences(
  api: AdminApi,
  signal?: AbortSignal,
): Promise<NotificationPreference[]> {
  return listOf(await api.get('/notifications/preferences', { signal })).map((p) => ({
    eventType: text(p['eventType']),
    channel: text(p['channel']),
    scopeLevel: text(p['scopeLevel'], 'user'),
    isEnabled: bool(p['isEnabled']) ?? false,
  }));
}

export async function readQuietHours(
  api: AdminApi,
  signal?: AbortSignal,
): Promise<QuietHours | null> {
  const q = await api.get('/notifications/quiet-hours', { signal });
  if (!isObject(q)) return null;
  return {
    startMinute: num(q['startMinute']) ?? null,
    endMinute: num(q['endMinute']) ?? null,
    digestEnabled: bool(q['digestEnabled']) ?? false,
  };
}

export const catalogQuery = (api: AdminApi) =>
  adminQuery('notification-catalog', api, [], readCatalog);
export const preferencesQuery = (api: AdminApi) =>
  adminQuery('notification-preferences', api, [], readPreferences);
export const quietHoursQuery = (api: AdminApi) =>
  adminQuery('quiet-hours', api, [], readQuietHours);

export function notificationWrites(api: AdminApi, client: QueryClient) {
  return {
    savePreferences: async (
      preferences: readonly { eventType: string; channel: string; isEnabled: boolean }[],
    ) => {
      await api.put('/notifications/preferences', { preferences });
      await invalidateAreas(client, 'notification-preferences');
    },
    saveQuietHours: async (body: {
      scope: 'user';
      startMinute: number | null;
      endMinute: number | null;
      digestEnabled: boolean;
    }) => {
      await api.put('/notifications/quiet-hours', body);
      await invalidateAreas(client, 'quiet-hours');
    },
  };
}
