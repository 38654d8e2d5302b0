/** Appends the parts of `typed` (split at ",", trimmed, empty dropped) not already present. */
export function addTags(current: readonly string[], typed: string): string[] {
  const out = [...current];
  for (const part of typed.split(',')) {
    const tag = part.trim();
    if (tag && !out.includes(tag)) out.push(tag);
  }
  return out;
}

/** The tags with the uncommitted text added, as a submit should take them. */
export function withDraft(tags: readonly string[], text: string): string[] {
  return addTags(tags, text);
}
