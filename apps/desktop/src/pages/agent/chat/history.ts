import type { ChatMessage, Role } from './runState';

// The gateway's history as messages, merged with what the user sent here
// and the gateway has not recorded yet.

type Entry = Record<string, unknown>;

function isEntry(value: unknown): value is Entry {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function textOf(content: unknown): string {
  if (typeof content === 'string') return content;
  if (!Array.isArray(content)) return '';
  return content
    .filter(isEntry)
    .filter((b) => b['type'] === 'text' && typeof b['text'] === 'string')
    .map((b) => b['text'] as string)
    .join('\n');
}

const ROLES = new Set(['user', 'assistant', 'system', 'tool', 'toolResult']);

/** History entries as messages; the stock gateway keeps id, run id and seq in `__openclaw`. */
export function historyMessages(payload: unknown): ChatMessage[] {
  const list = isEntry(payload) ? payload['messages'] : undefined;
  if (!Array.isArray(list)) return [];
  return list.filter(isEntry).flatMap((m, index): ChatMessage[] => {
    const meta = isEntry(m['__openclaw']) ? m['__openclaw'] : {};
    const runId =
      typeof m['runId'] === 'string'
        ? m['runId']
        : typeof meta['runId'] === 'string'
          ? meta['runId']
          : undefined;
    const seqValue = typeof m['seq'] === 'number' ? m['seq'] : meta['seq'];
    const seq = typeof seqValue === 'number' ? seqValue : undefined;
    const stamp =
      typeof m['timestamp'] === 'string' || typeof m['timestamp'] === 'number'
        ? String(m['timestamp'])
        : '';
    const id =
      (typeof m['id'] === 'string' && m['id']) ||
      (typeof meta['id'] === 'string' && meta['id']) ||
      (runId ? `m_${runId}` : `hist_${index}_${stamp.slice(0, 24)}`);
    if (m['type'] === 'compaction')
      return [{ id, role: 'system', content: '', kind: 'compaction' }];
    const rawRole = typeof m['role'] === 'string' ? m['role'] : '';
    if (!ROLES.has(rawRole)) return [];
    const role: Role = rawRole === 'toolResult' ? 'tool' : (rawRole as Role);
    const content = m['content'];
    return [
      {
        id,
        role,
        content: textOf(content),
        ...(Array.isArray(content) ? { contentBlocks: content } : {}),
        ...(runId !== undefined ? { runId } : {}),
        ...(seq !== undefined ? { seq } : {}),
        ...(m['display'] === false ? { hidden: true } : {}),
      },
    ];
  });
}

/**
 * The history in place of what was shown, keeping the user's own messages
 * that the history does not hold yet (same role and trimmed text), and the
 * reply of a run still streaming.
 */
export function mergeHistory(
  shown: readonly ChatMessage[],
  history: readonly ChatMessage[],
): ChatMessage[] {
  const recorded = new Set(history.filter((m) => m.role === 'user').map((m) => m.content.trim()));
  const ids = new Set(history.map((m) => m.id));
  const kept = shown.filter(
    (m) =>
      (m.id.startsWith('user_local_') && !recorded.has(m.content.trim())) ||
      (m.streaming === true && !ids.has(m.id)),
  );
  return [...history, ...kept];
}

/** The main session of an agent. */
export function mainSessionKey(agentId: string): string {
  return `agent:${agentId.toLowerCase()}:main`;
}
