export const MENTION_LIMIT = 8;

export interface MentionOption {
  kind: 'agent' | 'skill';
  id: string;
  label: string;
  description?: string;
}

/** The "@run" being typed before the cursor, if any. */
export function mentionQuery(
  text: string,
  cursor: number,
): { start: number; query: string } | null {
  const m = /@([\w.-]*)$/.exec(text.slice(0, cursor));
  if (!m) return null;
  return { start: m.index, query: m[1] ?? '' };
}

export function mentionOptions(options: readonly MentionOption[], query: string): MentionOption[] {
  const q = query.toLowerCase();
  const hits = options.filter(
    (o) => o.id.toLowerCase().includes(q) || o.label.toLowerCase().includes(q),
  );
  return [
    ...hits.filter((o) => o.kind === 'agent'),
    ...hits.filter((o) => o.kind === 'skill'),
  ].slice(0, MENTION_LIMIT);
}

/** The text with "@run" replaced by "@<id> ", and where the cursor goes. */
export function applyMention(
  text: string,
  cursor: number,
  start: number,
  id: string,
): { text: string; cursor: number } {
  const inserted = `@${id} `;
  return {
    text: text.slice(0, start) + inserted + text.slice(cursor),
    cursor: start + inserted.length,
  };
}
