import { useCallback, useEffect, useState } from 'react';
import type { Caller } from '../gateway/userConfig';
import { FLUSH_EVERY_MS, OfflineQueue, type QueuedMessage } from './queue';
import { QUOTA_REFRESH_MS, readQuota, type Quota } from './quota';
import { BUILT_IN_COMMANDS, mergeGatewayCommands, type SlashCommand } from './commands';
import type { KeyValueStore } from './storage';

// The composer's background work for the shown session: flushing the offline
// queue, the quota, and the gateway's command list.

export interface SessionWork {
  queue: OfflineQueue;
  pending: QueuedMessage[];
  deadLetters: QueuedMessage[];
  refreshQueue: () => void;
  flush: () => Promise<void>;
  quota: Quota | null;
  commands: SlashCommand[];
}

export function useComposerSession(
  gateway: Caller,
  store: KeyValueStore,
  connected: boolean,
  sessionKey: string | null,
  agentId: string | null,
): SessionWork {
  const [queue] = useState(() => new OfflineQueue(store));
  // The lists live in local storage; a bump re-reads them.
  const [, setVersion] = useState(0);
  const pending = sessionKey ? queue.pending(sessionKey) : [];
  const deadLetters = sessionKey ? queue.deadLetters(sessionKey) : [];
  const [quota, setQuota] = useState<Quota | null>(null);
  const [commands, setCommands] = useState<SlashCommand[]>([...BUILT_IN_COMMANDS]);

  const refreshQueue = useCallback(() => {
    setVersion((v) => v + 1);
  }, []);

  const flush = useCallback(async () => {
    if (!connected || !sessionKey) return;
    await queue.flush(sessionKey, (m) =>
      gateway.call('chat.send', {
        sessionKey: m.sessionKey,
        message: m.message,
        deliver: false,
        idempotencyKey: m.idempotencyKey,
      }),
    );
    refreshQueue();
  }, [connected, gateway, queue, refreshQueue, sessionKey]);

  useEffect(() => {
    if (!connected) return;
    // At once when the connection opens, then on the interval.
    const first = setTimeout(() => void flush(), 0);
    const timer = setInterval(() => void flush(), FLUSH_EVERY_MS);
    return () => {
      clearTimeout(first);
      clearInterval(timer);
    };
  }, [connected, flush]);

  useEffect(() => {
    if (!connected) return;
    let live = true;
    const load = () => {
      gateway.call('quota.me').then(
        (answer) => {
          if (live) setQuota(readQuota(answer));
        },
        () => undefined,
      );
    };
    load();
    const timer = setInterval(load, QUOTA_REFRESH_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [connected, gateway]);

  useEffect(() => {
    if (!connected || !agentId) return;
    let live = true;
    gateway.call('commands.list', { agentId, includeArgs: true, scope: 'text' }).then(
      (answer) => {
        if (live) setCommands((list) => mergeGatewayCommands(list, answer));
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [agentId, connected, gateway]);

  return { queue, pending, deadLetters, refreshQueue, flush, quota, commands };
}
