import { contentText } from '../content/normalize';

// What one shown conversation holds, and how the gateway's "chat" and
// "agent" events change it. Events may come late or twice: they are taken
// only for the shown session and, while a run is active, only for that run;
// deltas replace the text (each carries the whole text so far).

export type Role = 'user' | 'assistant' | 'system' | 'error' | 'tool';

export interface ChatMessage {
  id: string;
  role: Role;
  content: string;
  contentBlocks?: unknown;
  runId?: string;
  seq?: number;
  streaming?: boolean;
  aborted?: boolean;
  pendingSince?: number;
  /** History entries of type "compaction" become a divider. */
  kind?: 'compaction';
  hidden?: boolean;
  toolCallId?: string;
  toolName?: string;
  toolArgs?: unknown;
  toolOutput?: string;
}

export interface ToolStream {
  toolCallId: string;
  runId: string;
  name: string;
  args: unknown;
  output?: string;
}

export interface CompactionStatus {
  phase: 'active' | 'retrying' | 'complete';
  runId: string;
}

export interface FallbackStatus {
  phase: 'active' | 'cleared';
  selected: string;
  active: string;
  reason: string;
  attempts: string[];
}

export interface RunState {
  sessionKey: string;
  messages: ChatMessage[];
  activeRunId: string | null;
  /** The gateway's preparing phase of the active run ("starting_model" …). */
  phase: string | null;
  tools: ToolStream[];
  compaction: CompactionStatus | null;
  fallback: FallbackStatus | null;
  /** Runs the user asked to stop: their lifecycle error is no error line. */
  aborting: string[];
}

export const MAX_TOOL_STREAMS = 50;
export const MAX_TOOL_TEXT = 120_000;

export function emptyRunState(sessionKey: string): RunState {
  return {
    sessionKey,
    messages: [],
    activeRunId: null,
    phase: null,
    tools: [],
    compaction: null,
    fallback: null,
    aborting: [],
  };
}

type Entry = Record<string, unknown>;

function isEntry(value: unknown): value is Entry {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function str(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function num(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
}

/** A tool's arguments or output as text, cut with a note when very long. */
export function toolText(value: unknown): string {
  let text: string;
  if (typeof value === 'string') text = value;
  else if (typeof value === 'number' || typeof value === 'boolean') text = String(value);
  else if (isEntry(value) && (typeof value['text'] === 'string' || Array.isArray(value['content'])))
    text = typeof value['text'] === 'string' ? value['text'] : contentText(value['content']);
  else if (Array.isArray(value) && value.every((b) => isEntry(b) && b['type'] === 'text'))
    text = contentText(value);
  else text = JSON.stringify(value ?? null, null, 2);
  if (text.length <= MAX_TOOL_TEXT) return text;
  return `${text.slice(0, MAX_TOOL_TEXT)}\n… truncated (${text.length} chars, showing first ${MAX_TOOL_TEXT}).`;
}

/** The text of an event: its message's content, else its own `content`. */
function eventText(payload: Entry): string {
  const message = isEntry(payload['message']) ? payload['message'] : {};
  const fromMessage =
    typeof message['content'] === 'string'
      ? message['content']
      : Array.isArray(message['content'])
        ? contentBlocksText(message['content'])
        : '';
  return fromMessage || contentText(payload['content']);
}

function contentBlocksText(blocks: unknown[]): string {
  return blocks
    .filter(isEntry)
    .filter((b) => b['type'] === 'text' && typeof b['text'] === 'string')
    .map((b) => b['text'] as string)
    .join('\n');
}

function blocksOf(payload: Entry): unknown {
  const message = isEntry(payload['message']) ? payload['message'] : {};
  return Array.isArray(message['content']) ? message['content'] : undefined;
}

function replace(list: ChatMessage[], id: string, patch: Partial<ChatMessage>): ChatMessage[] {
  return list.map((m) => (m.id === id ? { ...m, ...patch } : m));
}

/** Ends a run's placeholder: an empty one goes, a filled one stops streaming. */
function endPlaceholder(list: ChatMessage[], runId: string, aborted = false): ChatMessage[] {
  const id = `m_${runId}`;
  const a = list.find((m) => m.id === id);
  if (!a) return list;
  if (a.content === '') return list.filter((m) => m.id !== id);
  return replace(list, id, aborted ? { streaming: false, aborted: true } : { streaming: false });
}

function hasErrorLine(list: ChatMessage[], runId: string): boolean {
  return list.some((m) => m.role === 'error' && m.runId === runId);
}

function finishRun(state: RunState, runId: string): Pick<RunState, 'activeRunId' | 'phase'> {
  return state.activeRunId === runId || state.activeRunId === null
    ? { activeRunId: null, phase: null }
    : { activeRunId: state.activeRunId, phase: state.phase };
}

export function applyChat(state: RunState, payload: unknown): RunState {
  if (!isEntry(payload) || payload['sessionKey'] !== state.sessionKey) return state;
  const runId = str(payload['runId']);
  const stateName = str(payload['state']);
  if (!runId) return state;
  const id = `m_${runId}`;
  const text = eventText(payload);
  const blocks = blocksOf(payload);
  const a = state.messages.find((m) => m.id === id);
  const seq = num(payload['seq']);
  switch (stateName) {
    case 'status':
      // The stock gateway's preparing phases, shown as the run's progress.
      return state.activeRunId === runId || state.activeRunId === null
        ? { ...state, phase: str(payload['phase']) || null }
        : state;
    case 'delta': {
      if (text === '') return state;
      const messages = a
        ? replace(state.messages, id, {
            content: text,
            streaming: true,
            ...(blocks !== undefined ? { contentBlocks: blocks } : {}),
          })
        : [
            ...state.messages,
            { id, role: 'assistant' as const, content: text, runId, seq, streaming: true },
          ];
      return { ...state, messages, phase: null };
    }
    case 'final': {
      let messages: ChatMessage[];
      if (a) {
        messages =
          a.content === '' && text === ''
            ? state.messages.filter((m) => m.id !== id)
            : replace(state.messages, id, {
                streaming: false,
                ...(text !== '' ? { content: text } : {}),
                ...(blocks !== undefined ? { contentBlocks: blocks } : {}),
              });
      } else {
        messages =
          text !== ''
            ? [
                ...state.messages,
                { id, role: 'assistant', content: text, runId, seq, contentBlocks: blocks },
              ]
            : state.messages;
      }
      return { ...state, messages, ...finishRun(state, runId) };
    }
    case 'aborted':
      return {
        ...state,
        messages: a
          ? a.content === ''
            ? state.messages.filter((m) => m.id !== id)
            : replace(state.messages, id, { streaming: false, aborted: true })
          : state.messages,
        ...finishRun(state, runId),
      };
    case 'error': {
      let messages = a
        ? a.content === ''
          ? state.messages.filter((m) => m.id !== id)
          : replace(state.messages, id, { streaming: false })
        : state.messages;
      if (!hasErrorLine(messages, runId)) {
        const message =
          str(payload['errorMessage']) || contentText(payload['content']) || 'unknown error';
        messages = [
          ...messages,
          { id: `err_${runId}_${seq ?? 0}`, role: 'error', content: message, runId },
        ];
      }
      return { ...state, messages, ...finishRun(state, runId) };
    }
    default:
      return state;
  }
}

function toolMessages(state: RunState, tools: ToolStream[]): ChatMessage[] {
  const kept = new Set(tools.map((t) => t.toolCallId));
  const byCall = new Map(tools.map((t) => [t.toolCallId, t]));
  const seen = new Set<string>();
  const out: ChatMessage[] = [];
  for (const m of state.messages) {
    if (m.role !== 'tool' || !m.toolCallId || m.id !== `tool_${m.toolCallId}`) {
      out.push(m);
      continue;
    }
    if (!kept.has(m.toolCallId)) continue;
    const t = byCall.get(m.toolCallId);
    seen.add(m.toolCallId);
    out.push(t ? toolMessage(t) : m);
  }
  // A new tool stream goes before the run's reply, where the model called it.
  for (const t of tools) {
    if (seen.has(t.toolCallId)) continue;
    const reply = out.findIndex((m) => m.id === `m_${t.runId}`);
    const message = toolMessage(t);
    if (reply >= 0 && out[reply]?.content === '') out.splice(reply, 0, message);
    else out.push(message);
  }
  return out;
}

function toolMessage(t: ToolStream): ChatMessage {
  return {
    id: `tool_${t.toolCallId}`,
    role: 'tool',
    content: t.output ?? '',
    runId: t.runId,
    toolCallId: t.toolCallId,
    toolName: t.name,
    toolArgs: t.args,
    ...(t.output !== undefined ? { toolOutput: t.output } : {}),
  };
}

function modelName(provider: unknown, model: unknown): string {
  const p = str(provider);
  const m = str(model);
  if (!m) return '';
  return p && !m.startsWith(`${p}/`) ? `${p}/${m}` : m;
}

function attemptLine(a: unknown): string {
  if (!isEntry(a)) return String(a);
  const reason =
    str(a['reason']).replace(/_/g, ' ') ||
    str(a['code']) ||
    (num(a['status']) !== undefined ? `HTTP ${String(a['status'])}` : '') ||
    str(a['error']) ||
    'error';
  return `${modelName(a['provider'], a['model'])}: ${reason}`;
}

function applyFallback(state: RunState, phase: string, data: Entry): RunState {
  const selected =
    modelName(data['selectedProvider'], data['selectedModel']) ||
    modelName(data['fromProvider'], data['fromModel']);
  const active =
    modelName(data['activeProvider'], data['activeModel']) ||
    modelName(data['toProvider'], data['toModel']);
  if (!selected || !active || (phase !== 'fallback_cleared' && selected === active)) return state;
  const summaries = data['attemptSummaries'];
  const attempts = Array.isArray(summaries)
    ? summaries.map(String)
    : Array.isArray(data['attempts'])
      ? data['attempts'].map(attemptLine)
      : [];
  return {
    ...state,
    fallback: {
      phase: phase === 'fallback_cleared' ? 'cleared' : 'active',
      selected,
      active,
      reason: str(data['reasonSummary']) || str(data['reason']),
      attempts,
    },
  };
}

export function applyAgent(state: RunState, payload: unknown): RunState {
  if (!isEntry(payload)) return state;
  const stream = str(payload['stream']);
  const runId = str(payload['runId']);
  const data = isEntry(payload['data']) ? payload['data'] : {};
  if (payload['sessionKey'] !== undefined && payload['sessionKey'] !== state.sessionKey)
    return state;
  if (state.activeRunId === null) {
    if (
      (stream !== 'lifecycle' && stream !== 'fallback') ||
      payload['sessionKey'] !== state.sessionKey
    )
      return state;
  } else if (runId !== state.activeRunId) {
    return state;
  }
  const phase = str(data['phase']);
  switch (stream) {
    case 'compaction': {
      if (phase === 'start') return { ...state, compaction: { phase: 'active', runId } };
      if (phase !== 'end') return state;
      if (data['willRetry'] === true && data['completed'] === true)
        return { ...state, compaction: { phase: 'retrying', runId } };
      if (data['completed'] === true) return { ...state, compaction: { phase: 'complete', runId } };
      return { ...state, compaction: null };
    }
    case 'fallback':
      return applyFallback(state, phase || 'fallback', data);
    case 'lifecycle': {
      if (phase === 'fallback' || phase === 'fallback_cleared')
        return applyFallback(state, phase, data);
      if (phase !== 'end' && phase !== 'error') return state;
      const aborted = state.aborting.includes(runId) || data['aborted'] === true;
      let messages = endPlaceholder(state.messages, runId, aborted && phase === 'error');
      // A stop the user asked for ends with an "error" on this gateway; it is no error line.
      if (phase === 'error' && !aborted && !hasErrorLine(messages, runId)) {
        messages = [
          ...messages,
          {
            id: `err_${runId}_${num(payload['seq']) ?? 0}`,
            role: 'error',
            content: str(data['error']) || 'LLM 请求失败',
            runId,
          },
        ];
      }
      const compaction =
        state.compaction?.phase === 'retrying' && state.compaction.runId === runId
          ? { phase: 'complete' as const, runId }
          : state.compaction;
      return {
        ...state,
        messages,
        compaction,
        ...finishRun(state, runId),
        aborting: state.aborting.filter((r) => r !== runId),
      };
    }
    case 'tool': {
      const callId = str(data['toolCallId']);
      if (!callId) return state;
      const existing = state.tools.find((t) => t.toolCallId === callId);
      let tools: ToolStream[];
      if (existing) {
        const output =
          phase === 'update'
            ? toolText(data['partialResult'])
            : phase === 'result'
              ? toolText(data['result'])
              : existing.output;
        tools = state.tools.map((t) =>
          t.toolCallId === callId
            ? {
                ...t,
                ...(phase === 'start' ? { args: data['args'] } : {}),
                ...(output !== undefined ? { output } : {}),
              }
            : t,
        );
      } else {
        const fresh: ToolStream = {
          toolCallId: callId,
          runId,
          name: str(data['name']) || 'tool',
          args: data['args'],
          ...(phase === 'result' ? { output: toolText(data['result']) } : {}),
          ...(phase === 'update' ? { output: toolText(data['partialResult']) } : {}),
        };
        tools = [...state.tools, fresh].slice(-MAX_TOOL_STREAMS);
      }
      return { ...state, tools, messages: toolMessages(state, tools) };
    }
    default:
      return state;
  }
}

/** A message the user just sent and the reply's placeholder. */
export function applySend(
  state: RunState,
  text: string,
  runId: string,
  now: number,
  localId: string,
): RunState {
  const withUser = {
    ...state,
    messages: [...state.messages, { id: localId, role: 'user' as const, content: text }],
  };
  return applyPlaceholder(withUser, runId, now);
}

/** A reply asked for again (regenerate, an edited message): only its placeholder. */
export function applyPlaceholder(state: RunState, runId: string, now: number): RunState {
  return {
    ...state,
    messages: [
      ...state.messages,
      {
        id: `m_${runId}`,
        role: 'assistant',
        content: '',
        runId,
        streaming: true,
        pendingSince: now,
      },
    ],
    activeRunId: runId,
    phase: null,
  };
}

/** A send that failed: its placeholder goes (and the run with it). */
export function applySendFailed(state: RunState, runId: string): RunState {
  return {
    ...state,
    messages: state.messages.filter((m) => m.id !== `m_${runId}`),
    ...finishRun(state, runId),
  };
}

export function applyAbortRequested(state: RunState, runId: string): RunState {
  return state.aborting.includes(runId)
    ? state
    : { ...state, aborting: [...state.aborting, runId] };
}
