// Chat messages as the gateway sends them (history entries and "chat"
// events), read into what the conversation shows.

export interface ShownMessage {
  id: string;
  role: 'user' | 'assistant' | 'error';
  text: string;
  streaming: boolean;
}

type Entry = Record<string, unknown>;

function isEntry(value: unknown): value is Entry {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** A content value's text: a string, or the text blocks of a block list. */
export function contentText(content: unknown): string {
  if (typeof content === 'string') return content;
  if (!Array.isArray(content)) return '';
  return content
    .filter(isEntry)
    .filter((b) => b['type'] === 'text' && typeof b['text'] === 'string')
    .map((b) => b['text'] as string)
    .join('');
}

/** The main session of an agent. */
export function mainSessionKey(agentId: string): string {
  return `agent:${agentId.toLowerCase()}:main`;
}

/** History entries, oldest first; tool traffic and empty entries left out. */
export function readHistory(payload: unknown): ShownMessage[] {
  const messages = isEntry(payload) ? payload['messages'] : undefined;
  if (!Array.isArray(messages)) return [];
  return messages.filter(isEntry).flatMap((m, index) => {
    const role = m['role'];
    if (role !== 'user' && role !== 'assistant') return [];
    const text = contentText(m['content']);
    if (text.trim() === '') return [];
    const meta = isEntry(m['__openclaw']) ? m['__openclaw'] : {};
    const id =
      (typeof m['id'] === 'string' && m['id']) ||
      (typeof meta['id'] === 'string' && meta['id']) ||
      `hist_${index}`;
    return [{ id, role, text, streaming: false }];
  });
}

export interface ChatEvent {
  runId: string;
  sessionKey: string;
  state: string;
  text: string;
  errorMessage: string;
}

export function readChatEvent(payload: unknown): ChatEvent | null {
  if (!isEntry(payload)) return null;
  const { runId, sessionKey, state } = payload;
  if (typeof runId !== 'string' || typeof sessionKey !== 'string' || typeof state !== 'string') {
    return null;
  }
  const message = isEntry(payload['message']) ? payload['message'] : {};
  const error = payload['errorMessage'];
  return {
    runId,
    sessionKey,
    state,
    text: contentText(message['content']),
    errorMessage: typeof error === 'string' ? error : '',
  };
}

/** The list after one "chat" event of the shown session. */
export function applyChatEvent(list: readonly ShownMessage[], e: ChatEvent): ShownMessage[] {
  const id = `m_${e.runId}`;
  const others = list.filter((m) => m.id !== id);
  const existing = list.find((m) => m.id === id);
  switch (e.state) {
    case 'delta':
      // Each delta carries the whole text so far.
      return existing
        ? list.map((m) => (m.id === id ? { ...m, text: e.text || m.text, streaming: true } : m))
        : [...list, { id, role: 'assistant', text: e.text, streaming: true }];
    case 'final':
      if (existing) {
        return list.map((m) =>
          m.id === id ? { ...m, text: e.text || m.text, streaming: false } : m,
        );
      }
      return e.text
        ? [...others, { id, role: 'assistant', text: e.text, streaming: false }]
        : others;
    case 'aborted':
      return existing ? list.map((m) => (m.id === id ? { ...m, streaming: false } : m)) : [...list];
    case 'error':
      if (list.some((m) => m.id === `err_${e.runId}`)) return [...list];
      return [
        ...list.map((m) => (m.id === id ? { ...m, streaming: false } : m)),
        { id: `err_${e.runId}`, role: 'error', text: e.errorMessage || '出错了', streaming: false },
      ];
    default:
      return [...list];
  }
}
