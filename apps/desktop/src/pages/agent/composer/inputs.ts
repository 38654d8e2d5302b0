import { readList, writeList, type KeyValueStore } from './storage';

export const HISTORY_LIMIT = 50;

export const draftKey = (sessionKey: string): string => `openclaw:draft:${sessionKey}`;
export const historyKey = (sessionKey: string): string => `openclaw:input-history:${sessionKey}`;

export function readDraft(store: KeyValueStore, sessionKey: string): string {
  try {
    return store.getItem(draftKey(sessionKey)) ?? '';
  } catch {
    return '';
  }
}

export function writeDraft(store: KeyValueStore, sessionKey: string, text: string): void {
  try {
    if (text === '') store.removeItem(draftKey(sessionKey));
    else store.setItem(draftKey(sessionKey), text);
  } catch {
    // the text stays in the field
  }
}

/** The last 50 distinct inputs, newest first. */
export function rememberInput(store: KeyValueStore, sessionKey: string, text: string): string[] {
  const list = [
    text,
    ...readList<string>(store, historyKey(sessionKey)).filter((t) => t !== text),
  ].slice(0, HISTORY_LIMIT);
  writeList(store, historyKey(sessionKey), list);
  return list;
}

export function inputHistory(store: KeyValueStore, sessionKey: string): string[] {
  return readList<string>(store, historyKey(sessionKey)).filter((t) => typeof t === 'string');
}

/**
 * Walks the history with the arrow keys: index -1 is the text before the
 * recall began. Returns the new index and the text to show.
 */
export function recall(
  history: readonly string[],
  index: number,
  saved: string,
  direction: 'older' | 'newer',
): { index: number; text: string } {
  const next = direction === 'older' ? Math.min(index + 1, history.length - 1) : index - 1;
  if (next < 0) return { index: -1, text: saved };
  return { index: next, text: history[next] ?? saved };
}

function quoteForShell(text: string): string {
  return `'${text.replace(/'/g, `'\\''`)}'`;
}

/** Dropped text, URI lists and file addresses become quoted words. */
export function droppedText(data: string): string {
  const words = data
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== '')
    .map((line) => {
      const bare = line.startsWith('file://') ? line.slice('file://'.length) : line;
      try {
        return decodeURIComponent(bare);
      } catch {
        return bare;
      }
    })
    .map(quoteForShell);
  return words.length === 0 ? '' : `${words.join(' ')} `;
}
