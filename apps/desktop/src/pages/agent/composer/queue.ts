import { readList, randomBase36, writeList, type KeyValueStore } from './storage';

// Messages typed while the gateway is away, sent again with back-off once it
// is back; the idempotency key lets the gateway drop a duplicate.

export const QUEUE_LIMIT = 50;
export const MAX_ATTEMPTS = 5;
export const RETRY_WAITS_MS = [1_000, 2_000, 5_000, 15_000, 30_000] as const;
export const FLUSH_EVERY_MS = 3_000;
const ERROR_CHARS = 240;

export interface QueuedMessage {
  id: string;
  sessionKey: string;
  message: string;
  idempotencyKey: string;
  queuedAt: number;
  attempts: number;
  lastErrorAt?: number;
  lastErrorMessage?: string;
}

export const queueKey = (sessionKey: string): string => `openclaw:queue:${sessionKey}`;
export const deadLetterKey = (sessionKey: string): string => `openclaw:dead-letter:${sessionKey}`;

export function retryWait(attempts: number): number {
  const last = RETRY_WAITS_MS[RETRY_WAITS_MS.length - 1] ?? 30_000;
  return attempts <= 0 ? 0 : (RETRY_WAITS_MS[attempts - 1] ?? last);
}

export function isDue(message: QueuedMessage, now: number): boolean {
  if (message.attempts === 0) return true;
  return now - (message.lastErrorAt ?? 0) >= retryWait(message.attempts);
}

export type Send = (message: QueuedMessage) => Promise<unknown>;

export class OfflineQueue {
  private flushing = false;

  constructor(
    private readonly store: KeyValueStore,
    private readonly now: () => number = Date.now,
    private readonly uuid: () => string = () => crypto.randomUUID(),
  ) {}

  pending(sessionKey: string): QueuedMessage[] {
    return readList<QueuedMessage>(this.store, queueKey(sessionKey));
  }

  deadLetters(sessionKey: string): QueuedMessage[] {
    return readList<QueuedMessage>(this.store, deadLetterKey(sessionKey));
  }

  /** Queues a message; null when the session's queue is full. */
  enqueue(sessionKey: string, message: string): QueuedMessage | null {
    const list = this.pending(sessionKey);
    if (list.length >= QUEUE_LIMIT) return null;
    const at = this.now();
    const queued: QueuedMessage = {
      id: `q_${at}_${randomBase36(4)}`,
      sessionKey,
      message,
      idempotencyKey: this.uuid(),
      queuedAt: at,
      attempts: 0,
    };
    writeList(this.store, queueKey(sessionKey), [...list, queued]);
    return queued;
  }

  /**
   * Sends what is due, one by one. Returns the messages that became dead
   * letters; a flush already running makes this one do nothing.
   */
  async flush(sessionKey: string, send: Send): Promise<QueuedMessage[]> {
    if (this.flushing) return [];
    this.flushing = true;
    try {
      const dead: QueuedMessage[] = [];
      const sent = new Set<string>();
      const failed = new Map<string, QueuedMessage>();
      for (const message of this.pending(sessionKey)) {
        if (!isDue(message, this.now())) continue;
        try {
          await send(message);
          sent.add(message.id);
        } catch (e) {
          const text = e instanceof Error ? e.message : String(e);
          const next: QueuedMessage = {
            ...message,
            attempts: message.attempts + 1,
            lastErrorAt: this.now(),
            lastErrorMessage: text.slice(0, ERROR_CHARS),
          };
          if (next.attempts >= MAX_ATTEMPTS) dead.push(next);
          failed.set(message.id, next);
        }
      }
      // Messages queued while this flush ran are kept as they are.
      const remaining = this.pending(sessionKey)
        .filter((m) => !sent.has(m.id))
        .map((m) => failed.get(m.id) ?? m)
        .filter((m) => m.attempts < MAX_ATTEMPTS);
      writeList(this.store, queueKey(sessionKey), remaining);
      if (dead.length > 0)
        writeList(this.store, deadLetterKey(sessionKey), [
          ...this.deadLetters(sessionKey),
          ...dead,
        ]);
      return dead;
    } finally {
      this.flushing = false;
    }
  }

  /** Moves a dead letter back with its attempts reset; false when the queue is full. */
  retry(sessionKey: string, id: string): boolean {
    const dead = this.deadLetters(sessionKey);
    const message = dead.find((m) => m.id === id);
    const list = this.pending(sessionKey);
    if (!message || list.length >= QUEUE_LIMIT) return false;
    const { lastErrorAt: _at, lastErrorMessage: _msg, ...rest } = message;
    writeList(this.store, queueKey(sessionKey), [...list, { ...rest, attempts: 0 }]);
    writeList(
      this.store,
      deadLetterKey(sessionKey),
      dead.filter((m) => m.id !== id),
    );
    return true;
  }

  discard(sessionKey: string, id?: string): void {
    const kept = id === undefined ? [] : this.deadLetters(sessionKey).filter((m) => m.id !== id);
    writeList(this.store, deadLetterKey(sessionKey), kept);
  }
}

export function deadLetterSummary(count: number): string {
  return `${count} 条消息发送失败(已重试 ${MAX_ATTEMPTS} 次)`;
}
