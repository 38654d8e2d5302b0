// How polled answers, live messages and the user's actions combine into what
// the bell and the centre show. Pure; the components hold the values.

import type { Notification } from './types';

export const BELL_LIST_MAX = 50;
export const SEEN_MAX = 500;
export const CENTRE_LIST_MAX = 100;

/** Puts `n` at the head, replacing an entry with the same id, keeping at most `max`. */
export function putAtHead(
  list: readonly Notification[],
  n: Notification,
  max: number,
): Notification[] {
  return [n, ...list.filter((m) => m.id !== n.id)].slice(0, max);
}

/** Ids already shown as a toast; the oldest is forgotten first. */
export class SeenIds {
  private readonly ids = new Set<string>();
  constructor(private readonly capacity: number = SEEN_MAX) {}

  /** Records `id`; true the first time it is seen. */
  add(id: string): boolean {
    if (this.ids.has(id)) return false;
    this.ids.add(id);
    if (this.ids.size > this.capacity) {
      const oldest = this.ids.values().next().value;
      if (oldest !== undefined) this.ids.delete(oldest);
    }
    return true;
  }

  has(id: string): boolean {
    return this.ids.has(id);
  }

  get size(): number {
    return this.ids.size;
  }
}

/** The count after the user opens `n`: only an unread one lowers it, never below 0. */
export function countAfterRead(count: number, n: Pick<Notification, 'isRead'>): number {
  return n.isRead ? count : Math.max(0, count - 1);
}

export function markedRead(list: readonly Notification[], id: string): Notification[] {
  return list.map((m) => (m.id === id && !m.isRead ? { ...m, isRead: true } : m));
}

export function allMarkedRead(list: readonly Notification[]): Notification[] {
  return list.map((m) => (m.isRead ? m : { ...m, isRead: true }));
}

export function without(list: readonly Notification[], id: string): Notification[] {
  return list.filter((m) => m.id !== id);
}
