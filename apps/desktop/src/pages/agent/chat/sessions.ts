// The gateway's sessions as the pickers show them.

export interface SessionEntry {
  key: string;
  title: string;
  updatedAt: number | string | undefined;
}

type Entry = Record<string, unknown>;

function isEntry(value: unknown): value is Entry {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function trimmed(value: unknown): string {
  return typeof value === 'string' ? value.trim() : '';
}

/** Entries without a key are dropped; the title is the label, else a display name of its own. */
export function readSessions(payload: unknown): SessionEntry[] {
  const list = isEntry(payload) ? payload['sessions'] : undefined;
  if (!Array.isArray(list)) return [];
  return list.filter(isEntry).flatMap((e) => {
    const key = trimmed(e['sessionKey']) || trimmed(e['key']);
    if (!key) return [];
    const origin = isEntry(e['origin']) ? e['origin'] : {};
    const display = trimmed(e['displayName']);
    const title =
      trimmed(e['label']) ||
      (display && display !== trimmed(origin['label']) ? display : '') ||
      trimmed(e['title']);
    const updated = e['updatedAt'];
    return [
      {
        key,
        title,
        updatedAt: typeof updated === 'number' || typeof updated === 'string' ? updated : undefined,
      },
    ];
  });
}

/** What a session is called: its title, else "untitled · #" and the end of its key. */
export function sessionTitle(entry: SessionEntry | undefined, key: string): string {
  if (entry?.title) return entry.title;
  if (key === 'main') return '新对话';
  const last = key.split(/[:-]/).at(-1) ?? key;
  return `未命名会话 · #${last.slice(-6)}`;
}
