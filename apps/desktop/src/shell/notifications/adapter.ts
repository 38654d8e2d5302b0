// The notification operations over the JSON client, and the live stream.

import type { ApiRequest } from '@/api/client';
import type {
  ListOptions,
  Notification,
  NotificationAdapter,
  NotificationList,
  StreamMessage,
} from './types';

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** A notification from outside, or undefined when it lacks what the lists need. */
export function toNotification(value: unknown): Notification | undefined {
  if (!isObject(value)) return undefined;
  const id = value['id'];
  if (typeof id !== 'string' && typeof id !== 'number') return undefined;
  const str = (key: string): string => {
    const v = value[key];
    return typeof v === 'string' ? v : '';
  };
  const createdAt = value['createdAt'];
  const n: Notification = {
    id: String(id),
    title: str('title'),
    body: str('body'),
    type: str('type'),
    isRead: value['isRead'] === true,
    createdAt: typeof createdAt === 'string' || typeof createdAt === 'number' ? createdAt : '',
  };
  if (typeof value['category'] === 'string') n.category = value['category'];
  if (typeof value['severity'] === 'string') n.severity = value['severity'];
  if (isObject(value['data'])) n.data = value['data'];
  return n;
}

function numberOr0(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

/** One stream message, or undefined for anything the console does not know. */
export function parseStreamMessage(text: string): StreamMessage | undefined {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return undefined;
  }
  if (!isObject(parsed)) return undefined;
  if (parsed['kind'] === 'notification') {
    const payload = toNotification(parsed['payload']);
    return payload ? { kind: 'notification', payload } : undefined;
  }
  if (parsed['kind'] === 'unread' && isObject(parsed['payload'])) {
    const count = parsed['payload']['count'];
    return typeof count === 'number' && Number.isFinite(count)
      ? { kind: 'unread', count }
      : undefined;
  }
  return undefined;
}

const RECONNECT_MIN_MS = 1_000;
const RECONNECT_MAX_MS = 30_000;

export interface AdapterOptions {
  request: ApiRequest;
  /** The backend origin, without "/api/v1". */
  origin: string;
  getAccessToken: () => string | null;
  /** The stream's constructor; absent where the platform has none. */
  eventSource?: typeof EventSource | undefined;
}

export function createNotificationAdapter(options: AdapterOptions): NotificationAdapter {
  const { request, origin, getAccessToken } = options;
  const Source =
    'eventSource' in options
      ? options.eventSource
      : typeof EventSource === 'undefined'
        ? undefined
        : EventSource;

  const adapter: NotificationAdapter = {
    list: async (opts: ListOptions = {}): Promise<NotificationList> => {
      const query = new URLSearchParams();
      if (opts.category !== undefined) query.set('category', opts.category);
      if (opts.unread) query.set('unread', 'true');
      query.set('limit', String(opts.limit ?? 20));
      const answer = await request(`/notifications?${query.toString()}`);
      const body = isObject(answer) ? answer : {};
      const data = Array.isArray(body['data']) ? body['data'] : [];
      return {
        data: data.map(toNotification).filter((n): n is Notification => n !== undefined),
        total: numberOr0(body['total']),
        unread: numberOr0(body['unread']),
      };
    },
    unreadCount: async () => {
      const answer = await request('/notifications/unread-count');
      if (typeof answer === 'number') return answer;
      return isObject(answer) ? numberOr0(answer['count']) : 0;
    },
    markRead: async (id) => {
      await request(`/notifications/${encodeURIComponent(id)}/read`, { method: 'PATCH' });
    },
    markAllRead: async () => {
      await request('/notifications/read-all', { method: 'POST' });
    },
    remove: async (id) => {
      await request(`/notifications/${encodeURIComponent(id)}`, { method: 'DELETE' });
    },
    clear: async (onlyRead = false) => {
      await request(`/notifications/clear${onlyRead ? '?onlyRead=true' : ''}`, {
        method: 'DELETE',
      });
    },
  };

  if (Source) {
    adapter.subscribe = (onMessage) => {
      let source: EventSource | null = null;
      let retry: ReturnType<typeof setTimeout> | null = null;
      let closed = false;
      let delay = RECONNECT_MIN_MS;
      const open = (): void => {
        const token = getAccessToken();
        const url =
          `${origin.replace(/\/$/, '')}/api/v1/notifications/stream` +
          (token ? `?access_token=${encodeURIComponent(token)}` : '');
        const current = new Source(url, { withCredentials: true });
        source = current;
        current.onopen = () => {
          delay = RECONNECT_MIN_MS;
        };
        current.onmessage = (e: MessageEvent) => {
          if (typeof e.data !== 'string') return;
          const message = parseStreamMessage(e.data);
          if (message) onMessage(message);
        };
        // The browser retries dropped connections by itself but gives up on a
        // refused answer (say, an expired token): then open a new stream with
        // the current token.
        current.onerror = () => {
          if (closed || current.readyState !== Source.CLOSED) return;
          current.close();
          retry = setTimeout(() => {
            retry = null;
            if (!closed) open();
          }, delay);
          delay = Math.min(delay * 2, RECONNECT_MAX_MS);
        };
      };
      open();
      return () => {
        closed = true;
        if (retry !== null) clearTimeout(retry);
        source?.close();
      };
    };
  }
  return adapter;
}
