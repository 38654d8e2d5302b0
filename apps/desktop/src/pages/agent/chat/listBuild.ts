import type { ChatMessage } from './runState';

// From the conversation's messages to the rows the list draws.

export const MAX_SHOWN = 200;

export type Row =
  | { kind: 'hidden-note'; hidden: number }
  | { kind: 'compaction'; id: string }
  | { kind: 'message'; message: ChatMessage; repeat: number }
  | { kind: 'tools'; id: string; messages: ChatMessage[] };

const HEARTBEAT_OK = /^HEARTBEAT_OK(?=$|[\s\p{P}])/u;

/** Traffic of the runtime's own heartbeat, never shown. */
export function isHeartbeat(m: ChatMessage): boolean {
  if (m.hidden) return true;
  if (m.role === 'user') return m.content.startsWith('[OpenClaw heartbeat poll]');
  if (m.role === 'assistant')
    return (
      HEARTBEAT_OK.test(m.content) ||
      m.content === '[assistant turn failed before producing content]'
    );
  return false;
}

function contains(value: unknown, term: string): boolean {
  if (typeof value === 'string') return value.toLowerCase().includes(term);
  if (typeof value === 'number' || typeof value === 'boolean')
    return String(value).toLowerCase().includes(term);
  if (Array.isArray(value)) return value.some((v) => contains(v, term));
  if (typeof value === 'object' && value !== null)
    return Object.values(value).some((v) => contains(v, term));
  return false;
}

function matches(m: ChatMessage, term: string): boolean {
  return (
    contains(m.content, term) ||
    contains(m.contentBlocks, term) ||
    contains(m.toolArgs, term) ||
    contains(m.toolOutput, term)
  );
}

function foldKey(m: ChatMessage): string | null {
  if (m.role !== 'user' && m.role !== 'assistant') return null;
  if (
    m.streaming ||
    m.kind ||
    (Array.isArray(m.contentBlocks) &&
      m.contentBlocks.some((b) => (b as { type?: unknown }).type !== 'text'))
  )
    return null;
  const text = m.content.replace(/\s+/g, ' ').trim();
  return text === '' ? null : `${m.role}\u0000${text}`;
}

export interface BuildOptions {
  searchTerm?: string;
  showTools?: boolean;
}

export function buildRows(messages: readonly ChatMessage[], options: BuildOptions = {}): Row[] {
  const { searchTerm = '', showTools = true } = options;
  const hidden = Math.max(0, messages.length - MAX_SHOWN);
  const term = searchTerm.trim().toLowerCase();
  const rows: Row[] = hidden > 0 ? [{ kind: 'hidden-note', hidden }] : [];
  let lastKey: string | null = null;
  for (const m of messages.slice(hidden)) {
    if (isHeartbeat(m)) continue;
    if (m.role === 'tool' && !showTools) continue;
    if (term && !matches(m, term)) continue;
    if (m.kind === 'compaction') {
      rows.push({ kind: 'compaction', id: m.id });
      lastKey = null;
      continue;
    }
    if (m.role === 'tool') {
      const last = rows.at(-1);
      if (last?.kind === 'tools') last.messages.push(m);
      else rows.push({ kind: 'tools', id: `tools_${m.id}`, messages: [m] });
      lastKey = null;
      continue;
    }
    const key = foldKey(m);
    const last = rows.at(-1);
    if (key !== null && key === lastKey && last?.kind === 'message') {
      last.repeat += 1;
      continue;
    }
    rows.push({ kind: 'message', message: m, repeat: 1 });
    lastKey = key;
  }
  return rows;
}
