import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createApiClient } from '@/api/client';
import { TestServer, json } from '@/test/server';
import { createNotificationAdapter, parseStreamMessage } from './adapter';
import type { Notification, NotificationAdapter, StreamMessage } from './types';
import { TOAST_MS, useNotificationFeed } from './useNotificationFeed';

const ORIGIN = 'https://platform.example';

class FakeSource {
  static readonly CONNECTING = 0;
  static readonly OPEN = 1;
  static readonly CLOSED = 2;
  static all: FakeSource[] = [];
  readyState = FakeSource.CONNECTING;
  onopen: (() => void) | null = null;
  onmessage: ((e: MessageEvent) => void) | null = null;
  onerror: (() => void) | null = null;
  constructor(
    readonly url: string,
    readonly init?: EventSourceInit,
  ) {
    FakeSource.all.push(this);
  }
  close(): void {
    this.readyState = FakeSource.CLOSED;
  }
  emit(data: string): void {
    this.onmessage?.({ data } as MessageEvent);
  }
  refuse(): void {
    this.readyState = FakeSource.CLOSED;
    this.onerror?.();
  }
}

function adapterWith(server: TestServer, token: { value: string | null }): NotificationAdapter {
  server.install();
  const request = createApiClient({
    baseUrl: ORIGIN,
    tokenProvider: () => Promise.resolve(token.value),
  });
  return createNotificationAdapter({
    request,
    origin: ORIGIN,
    getAccessToken: () => token.value,
    eventSource: FakeSource as unknown as typeof EventSource,
  });
}

beforeEach(() => {
  FakeSource.all = [];
});

describe('notification requests', () => {
  it.each([
    ['list()', (a: NotificationAdapter) => a.list(), 'GET', '/api/v1/notifications?limit=20'],
    [
      'list(category, unread, limit)',
      (a: NotificationAdapter) => a.list({ category: 'a b', unread: true, limit: 100 }),
      'GET',
      '/api/v1/notifications?category=a+b&unread=true&limit=100',
    ],
    [
      'unread count',
      (a: NotificationAdapter) => a.unreadCount(),
      'GET',
      '/api/v1/notifications/unread-count',
    ],
    [
      'mark read',
      (a: NotificationAdapter) => a.markRead('n/1?x'),
      'PATCH',
      '/api/v1/notifications/n%2F1%3Fx/read',
    ],
    [
      'mark all read',
      (a: NotificationAdapter) => a.markAllRead(),
      'POST',
      '/api/v1/notifications/read-all',
    ],
    ['remove', (a: NotificationAdapter) => a.remove('n1'), 'DELETE', '/api/v1/notifications/n1'],
    ['clear', (a: NotificationAdapter) => a.clear(), 'DELETE', '/api/v1/notifications/clear'],
    [
      'clear read',
      (a: NotificationAdapter) => a.clear(true),
      'DELETE',
      '/api/v1/notifications/clear?onlyRead=true',
    ],
  ])('%s → %s %s', async (_name, call, method, target) => {
    const server = new TestServer();
    const adapter = adapterWith(server, { value: 'tok' });
    server.on(`${method} ${target.split('?')[0] ?? ''}`, () => json({}));
    await call(adapter);
    const sent = server.requests[0];
    expect(sent?.method).toBe(method);
    expect(`${sent?.url.pathname ?? ''}${sent?.url.search ?? ''}`).toBe(target);
    expect(sent?.headers.get('Authorization')).toBe('Bearer tok');
  });

  it('reads absent fields as empty and the count in either shape', async () => {
    const server = new TestServer();
    const adapter = adapterWith(server, { value: 'tok' });
    server.on('GET /api/v1/notifications', () =>
      json({ data: [{ id: 7, title: 'x', isRead: 1 }, { title: 'no id' }] }),
    );
    await expect(adapter.list()).resolves.toEqual({
      data: [{ id: '7', title: 'x', body: '', type: '', isRead: false, createdAt: '' }],
      total: 0,
      unread: 0,
    });
    for (const [answer, count] of [
      [5, 5],
      [{ count: 3 }, 3],
      [{}, 0],
      ['x', 0],
    ] as const) {
      server.on('GET /api/v1/notifications/unread-count', () => json(answer));
      await expect(adapter.unreadCount()).resolves.toBe(count);
    }
  });
});

describe('live stream', () => {
  it.each([
    ['{"kind":"unread","payload":{"count":4}}', { kind: 'unread', count: 4 }],
    ['{"kind":"unread","payload":{}}', undefined],
    ['{"kind":"notification","payload":{"id":"a","title":"t","isRead":false}}', 'notification'],
    ['{"kind":"notification","payload":{}}', undefined],
    ['{"kind":"other"}', undefined],
    ['not json', undefined],
    ['[1,2]', undefined],
  ])('%s', (text, expected) => {
    const message = parseStreamMessage(text);
    if (expected === 'notification') expect(message?.kind).toBe('notification');
    else expect(message).toEqual(expected);
  });

  it('opens with the encoded token and credentials, and reopens with a fresh token when refused', () => {
    vi.useFakeTimers();
    try {
      const token = { value: 'a+b/c' as string | null };
      const adapter = adapterWith(new TestServer(), token);
      const got: StreamMessage[] = [];
      const close = adapter.subscribe?.((m) => got.push(m));
      const first = FakeSource.all[0];
      expect(first?.url).toBe(`${ORIGIN}/api/v1/notifications/stream?access_token=a%2Bb%2Fc`);
      expect(first?.init?.withCredentials).toBe(true);
      first?.emit('{"kind":"unread","payload":{"count":2}}');
      first?.emit('garbage');
      expect(got).toEqual([{ kind: 'unread', count: 2 }]);

      token.value = 'fresh';
      first?.refuse();
      vi.advanceTimersByTime(1_000);
      expect(FakeSource.all).toHaveLength(2);
      expect(FakeSource.all[1]?.url).toBe(
        `${ORIGIN}/api/v1/notifications/stream?access_token=fresh`,
      );

      // closing stops the stream and any pending reconnect
      FakeSource.all[1]?.refuse();
      close?.();
      vi.advanceTimersByTime(60_000);
      expect(FakeSource.all).toHaveLength(2);
    } finally {
      vi.useRealTimers();
    }
  });

  it('is absent where the platform has no event streams', () => {
    const request = createApiClient({
      baseUrl: ORIGIN,
      tokenProvider: () => Promise.resolve(null),
    });
    const adapter = createNotificationAdapter({
      request,
      origin: ORIGIN,
      getAccessToken: () => null,
      eventSource: undefined,
    });
    expect(adapter.subscribe).toBeUndefined();
  });
});

describe('bell feed', () => {
  const note = (id: string, isRead = false): Notification => ({
    id,
    title: `标题 ${id}`,
    body: '',
    type: 'system',
    isRead,
    createdAt: new Date().toISOString(),
  });

  type MarkRead = (id: string) => Promise<void>;
  function fakeAdapter(markReadAnswer: MarkRead = () => Promise.resolve()): {
    adapter: NotificationAdapter;
    push: (m: StreamMessage) => void;
    markRead: ReturnType<typeof vi.fn<MarkRead>>;
  } {
    let listener: ((m: StreamMessage) => void) | undefined;
    const markRead = vi.fn<MarkRead>(markReadAnswer);
    const adapter: NotificationAdapter = {
      list: () => Promise.resolve({ data: [note('old', true), note('u1')], total: 2, unread: 5 }),
      unreadCount: () => Promise.resolve(3),
      markRead,
      markAllRead: () => Promise.resolve(),
      remove: () => Promise.resolve(),
      clear: () => Promise.resolve(),
      subscribe: (l) => {
        listener = l;
        return () => {
          listener = undefined;
        };
      },
    };
    return {
      adapter,
      push: (m) => {
        act(() => {
          listener?.(m);
        });
      },
      markRead,
    };
  }

  afterEach(() => {
    vi.useRealTimers();
  });

  it('the same live notification twice gives one toast and one entry; the toast leaves after its time', async () => {
    vi.useFakeTimers();
    const { adapter, push } = fakeAdapter();
    const { result } = renderHook(() => useNotificationFeed(adapter));
    await act(async () => {
      await Promise.resolve();
    });
    expect(result.current.count).toBe(3);

    push({ kind: 'notification', payload: note('live') });
    push({ kind: 'notification', payload: { ...note('live'), title: '更新后' } });
    push({ kind: 'unread', count: 4 });
    expect(result.current.items.map((n) => n.title)).toEqual(['更新后']);
    expect(result.current.toasts.map((n) => n.id)).toEqual(['live']);
    expect(result.current.count).toBe(4);

    act(() => {
      vi.advanceTimersByTime(TOAST_MS);
    });
    expect(result.current.toasts).toEqual([]);
    // seen before: no second toast even after the first one left
    push({ kind: 'notification', payload: note('live') });
    expect(result.current.toasts).toEqual([]);
  });

  it('opening a read notification, or one already opened, leaves the count alone', async () => {
    const { adapter, markRead } = fakeAdapter();
    const { result } = renderHook(() => useNotificationFeed(adapter));
    await act(async () => {
      await result.current.loadList();
    });
    expect(result.current.count).toBe(5);
    const [read, unread] = result.current.items;
    await act(async () => {
      result.current.markRead(read as Notification);
      result.current.markRead(unread as Notification);
      await Promise.resolve();
    });
    expect(result.current.count).toBe(4);
    // a stale copy (say, the toast's) of the same notification
    await act(async () => {
      result.current.markRead(unread as Notification);
      await Promise.resolve();
    });
    expect(result.current.count).toBe(4);
    expect(markRead).toHaveBeenCalledTimes(1);
    expect(result.current.items.every((n) => n.isRead)).toBe(true);
  });

  it('a list answered before a mark-read reached the server does not bring the count back', async () => {
    const { adapter } = fakeAdapter();
    const { result } = renderHook(() => useNotificationFeed(adapter));
    await act(async () => {
      await result.current.loadList();
    });
    const unread = result.current.items[1] as Notification;
    act(() => {
      result.current.markRead(unread);
    });
    expect(result.current.count).toBe(4);
    // the server still counts it unread in this answer
    const answer = result.current.reconcile({ data: [unread, note('other')], total: 2, unread: 5 });
    expect(answer.unread).toBe(4);
    expect(answer.data.map((n) => n.isRead)).toEqual([true, false]);
  });

  it('a refused mark-read puts the count and the entry back', async () => {
    const { adapter } = fakeAdapter(() => Promise.reject(new Error('API 500')));
    const { result } = renderHook(() => useNotificationFeed(adapter));
    await act(async () => {
      await result.current.loadList();
    });
    await act(async () => {
      result.current.markRead(result.current.items[1] as Notification);
      await Promise.resolve();
    });
    expect(result.current.count).toBe(5);
    expect(result.current.items[1]?.isRead).toBe(false);
  });
});
