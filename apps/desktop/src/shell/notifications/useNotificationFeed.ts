import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import {
  BELL_LIST_MAX,
  SeenIds,
  allMarkedRead,
  countAfterRead,
  markedRead,
  putAtHead,
  without,
} from './state';
import type { Notification, NotificationAdapter, NotificationList } from './types';

export const POLL_INTERVAL_MS = 30_000;
export const TOAST_MS = 4_500;

type LiveListener = (n: Notification) => void;

export interface NotificationFeed {
  count: number;
  items: readonly Notification[];
  toasts: readonly Notification[];
  live: boolean;
  /** Fetches the bell's list; its `unread` becomes the count. */
  loadList: () => Promise<void>;
  /** Marks one read; the count drops only when it was unread. */
  markRead: (n: Notification) => void;
  /** These three answer whether the backend did it. */
  markAllRead: () => Promise<boolean>;
  remove: (n: Notification) => Promise<boolean>;
  clear: (onlyRead: boolean) => Promise<boolean>;
  setCount: (count: number) => void;
  /** A list answer with what this shell already marked read applied. */
  reconcile: (answer: NotificationList) => NotificationList;
  dismissToast: (id: string) => void;
  onLive: (listener: LiveListener) => () => void;
}

function ignore(): void {
  // requests fail silently: the display stays as it was
}

/**
 * The bell's state for as long as the shell lives: the count (polled and
 * pushed), the latest notifications and the toasts of live arrivals.
 */
export function useNotificationFeed(adapter: NotificationAdapter): NotificationFeed {
  const [count, setCountState] = useState(0);
  const [items, setItems] = useState<Notification[]>([]);
  const [toasts, setToasts] = useState<Notification[]>([]);
  const seen = useRef(new SeenIds());
  // Copies of one notification (bell, toast, centre) may disagree about
  // whether it is read; what this shell marked read counts once.
  const readHere = useRef(new Set<string>());
  const listeners = useRef(new Set<LiveListener>());
  const timers = useRef(new Map<string, ReturnType<typeof setTimeout>>());

  const dismissToast = useCallback((id: string) => {
    const timer = timers.current.get(id);
    if (timer !== undefined) clearTimeout(timer);
    timers.current.delete(id);
    setToasts((list) => list.filter((n) => n.id !== id));
  }, []);

  useEffect(() => {
    let alive = true;
    const poll = (): void => {
      adapter
        .unreadCount()
        .then((n) => {
          if (alive) setCountState(n);
        })
        .catch(ignore);
    };
    poll();
    const timer = setInterval(poll, POLL_INTERVAL_MS);
    const unsubscribe = adapter.subscribe?.((message) => {
      if (!alive) return;
      if (message.kind === 'unread') {
        setCountState(message.count);
        return;
      }
      const n = message.payload;
      setItems((list) => putAtHead(list, n, BELL_LIST_MAX));
      for (const listener of [...listeners.current]) listener(n);
      if (seen.current.add(n.id)) {
        setToasts((list) => [n, ...list.filter((t) => t.id !== n.id)]);
        timers.current.set(
          n.id,
          setTimeout(() => {
            dismissToast(n.id);
          }, TOAST_MS),
        );
      }
    });
    const pending = timers.current;
    return () => {
      alive = false;
      clearInterval(timer);
      unsubscribe?.();
      for (const t of pending.values()) clearTimeout(t);
      pending.clear();
    };
  }, [adapter, dismissToast]);

  // A list may have been answered before a mark-read reached the server.
  const reconcile = useCallback((answer: NotificationList): NotificationList => {
    let stale = 0;
    const data = answer.data.map((n) => {
      if (n.isRead || !readHere.current.has(n.id)) return n;
      stale += 1;
      return { ...n, isRead: true };
    });
    return { ...answer, data, unread: Math.max(0, answer.unread - stale) };
  }, []);

  const loadList = useCallback(async () => {
    try {
      const answer = reconcile(await adapter.list({ limit: 20 }));
      setItems(answer.data);
      setCountState(answer.unread);
    } catch {
      ignore();
    }
  }, [adapter, reconcile]);

  const markRead = useCallback(
    (n: Notification) => {
      if (n.isRead || readHere.current.has(n.id)) return;
      // Shown at once; a refusal puts it back as it was.
      readHere.current.add(n.id);
      setCountState((c) => countAfterRead(c, n));
      setItems((list) => markedRead(list, n.id));
      adapter.markRead(n.id).catch(() => {
        readHere.current.delete(n.id);
        setCountState((c) => c + 1);
        setItems((list) => list.map((m) => (m.id === n.id ? { ...m, isRead: false } : m)));
      });
    },
    [adapter],
  );

  const markAllRead = useCallback(
    () =>
      adapter.markAllRead().then(
        () => {
          setCountState(0);
          setItems(allMarkedRead);
          return true;
        },
        () => false,
      ),
    [adapter],
  );

  const remove = useCallback(
    (n: Notification) =>
      adapter.remove(n.id).then(
        () => {
          const wasRead = n.isRead || readHere.current.has(n.id);
          setCountState((c) => countAfterRead(c, { isRead: wasRead }));
          setItems((list) => without(list, n.id));
          return true;
        },
        () => false,
      ),
    [adapter],
  );

  const clear = useCallback(
    (onlyRead: boolean) =>
      adapter.clear(onlyRead).then(
        () => {
          if (onlyRead) {
            setItems((list) => list.filter((m) => !m.isRead));
          } else {
            setItems([]);
            setCountState(0);
          }
          return true;
        },
        () => false,
      ),
    [adapter],
  );

  const onLive = useCallback((listener: LiveListener) => {
    listeners.current.add(listener);
    return () => {
      listeners.current.delete(listener);
    };
  }, []);

  return useMemo(
    () => ({
      count,
      items,
      toasts,
      live: adapter.subscribe !== undefined,
      loadList,
      markRead,
      markAllRead,
      remove,
      clear,
      setCount: setCountState,
      reconcile,
      dismissToast,
      onLive,
    }),
    [
      count,
      items,
      toasts,
      adapter,
      loadList,
      markRead,
      markAllRead,
      remove,
      clear,
      reconcile,
      dismissToast,
      onLive,
    ],
  );
}
