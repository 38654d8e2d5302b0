// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { conversationMarkdown, exportFileName, promptBefore } from './exportMarkdown';
import { historyMessages, mergeHistory } from './history';
import { readSessions, sessionTitle } from './sessions';
import { buildRows, MAX_SHOWN } from './listBuild';
import {
  applyAbortRequested,
  applyAgent,
  applyChat,
  applySend,
  emptyRunState,
  MAX_TOOL_TEXT,
  toolText,
  type ChatMessage,
  type RunState,
} from './runState';

const S = 'agent:main:main';
const chat = (state: string, extra: Record<string, unknown> = {}) => ({
  kind: 'chat' as const,
  payload: { sessionKey: S, runId: 'r1', seq: 1, state, ...extra },
});
const text = (t: string) => ({
  message: { role: 'assistant', content: [{ type: 'text', text: t }] },
});
const agent = (
  stream: string,
  data: Record<string, unknown>,
  extra: Record<string, unknown> = {},
) => ({
  kind: 'agent' as const,
  payload: { sessionKey: S, runId: 'r1', seq: 2, stream, data, ...extra },
});
type Step =
  ReturnType<typeof chat> | ReturnType<typeof agent> | { kind: 'send' } | { kind: 'abort' };

function run(steps: Step[], start: RunState = emptyRunState(S)): RunState {
  return steps.reduce((s, step) => {
    switch (step.kind) {
      case 'chat':
        return applyChat(s, step.payload);
      case 'agent':
        return applyAgent(s, step.payload);
      case 'send':
        return applySend(s, 'hi', 'r1', 1000, 'user_local_1');
      case 'abort':
        return applyAbortRequested(s, 'r1');
    }
  }, start);
}

const shown = (s: RunState) =>
  s.messages.map(
    (m) => `${m.role}:${m.content}${m.streaming ? '…' : ''}${m.aborted ? '(aborted)' : ''}`,
  );

describe('the run state', () => {
  it.each<[string, Step[], string[]]>([
    [
      'deltas replace, not append',
      [chat('delta', text('Hel')), chat('delta', text('Hello'))],
      ['assistant:Hello…'],
    ],
    [
      'a final ends the stream',
      [{ kind: 'send' }, chat('delta', text('Hel')), chat('final', text('Hello'))],
      ['user:hi', 'assistant:Hello'],
    ],
    [
      'an empty final removes the empty placeholder',
      [{ kind: 'send' }, chat('final')],
      ['user:hi'],
    ],
    [
      'another session changes nothing',
      [chat('delta', { ...text('x'), sessionKey: 'agent:ops:main' })],
      [],
    ],
    ['an empty delta changes nothing', [chat('delta', text(''))], []],
    [
      'two errors give one line',
      [
        { kind: 'send' },
        chat('error', { errorMessage: 'boom' }),
        chat('error', { errorMessage: 'boom' }),
      ],
      ['user:hi', 'error:boom'],
    ],
    ['an error without text reads "unknown error"', [chat('error')], ['error:unknown error']],
    [
      'aborted keeps the text, marked',
      [{ kind: 'send' }, chat('delta', text('Hal')), chat('aborted')],
      ['user:hi', 'assistant:Hal(aborted)'],
    ],
    [
      'a lifecycle error adds an error line once',
      [
        { kind: 'send' },
        agent('lifecycle', { phase: 'error', error: 'rate limited' }),
        chat('error', { errorMessage: 'again' }),
      ],
      ['user:hi', 'error:rate limited'],
    ],
    [
      'a lifecycle error without text',
      [{ kind: 'send' }, agent('lifecycle', { phase: 'error' })],
      ['user:hi', 'error:LLM 请求失败'],
    ],
    [
      'a stop the user asked for is no error line',
      [
        { kind: 'send' },
        chat('delta', text('Hal')),
        { kind: 'abort' },
        chat('aborted'),
        agent('lifecycle', { phase: 'error', error: 'This operation was aborted', aborted: true }),
      ],
      ['user:hi', 'assistant:Hal(aborted)'],
    ],
    [
      'a lifecycle end drops an empty placeholder',
      [{ kind: 'send' }, agent('lifecycle', { phase: 'end' })],
      ['user:hi'],
    ],
    [
      'events of another run are refused while one runs',
      [{ kind: 'send' }, agent('lifecycle', { phase: 'error' }, { runId: 'r2' })],
      ['user:hi', 'assistant:…'],
    ],
  ])('%s', (_, steps, expected) => {
    expect(shown(run(steps))).toEqual(expected);
  });

  it('shows the preparing phase until the first delta', () => {
    const s = run([{ kind: 'send' }, chat('status', { phase: 'starting_model' })]);
    expect(s.phase).toBe('starting_model');
    expect(run([chat('delta', text('a'))], s).phase).toBeNull();
  });

  it('keeps 50 tool streams, dropping the oldest, each as a tool message before the reply', () => {
    let s = run([{ kind: 'send' }]);
    for (let i = 1; i <= 51; i++) {
      s = applyAgent(
        s,
        agent('tool', { phase: 'start', name: 'ls', toolCallId: `t${i}`, args: { i } }).payload,
      );
    }
    expect(s.tools).toHaveLength(50);
    expect(s.tools[0]?.toolCallId).toBe('t2');
    s = applyAgent(
      s,
      agent('tool', {
        phase: 'result',
        toolCallId: 't51',
        result: { content: [{ type: 'text', text: 'a.txt' }] },
      }).payload,
    );
    const tools = s.messages.filter((m) => m.role === 'tool');
    expect(tools).toHaveLength(50);
    expect(tools.at(-1)).toMatchObject({
      toolName: 'ls',
      toolOutput: 'a.txt',
      toolArgs: { i: 51 },
    });
    expect(s.messages.at(-1)?.id).toBe('m_r1');
  });

  it('cuts a long tool output with a note', () => {
    const out = toolText('x'.repeat(130_000));
    expect(out.startsWith('x'.repeat(MAX_TOOL_TEXT))).toBe(true);
    expect(out.endsWith(`… truncated (130000 chars, showing first ${MAX_TOOL_TEXT}).`)).toBe(true);
    expect(toolText({ a: 1 })).toBe('{\n  "a": 1\n}');
  });

  it('records a model fallback and its attempts', () => {
    const s = run([
      agent('lifecycle', {
        phase: 'fallback',
        selectedProvider: 'orvane',
        selectedModel: 'main',
        activeProvider: 'orvane',
        activeModel: 'orvane/backup',
        reason: 'rate_limit',
        attempts: [
          { provider: 'orvane', model: 'main', reason: 'rate_limit' },
          { provider: 'x', model: 'y', status: 503 },
        ],
      }),
    ]);
    expect(s.fallback).toEqual({
      phase: 'active',
      selected: 'orvane/main',
      active: 'orvane/backup',
      reason: 'rate_limit',
      attempts: ['orvane/main: rate limit', 'x/y: HTTP 503'],
    });
  });
});

describe('history', () => {
  const history = {
    messages: [
      { role: 'user', content: '你好', __openclaw: { id: 'u1', seq: 1 } },
      {
        role: 'assistant',
        content: [{ type: 'text', text: '您好' }],
        __openclaw: { id: 'a1', runId: 'k-1', seq: 2 },
      },
      { role: 'assistant', content: 'x' },
      { role: 'custom', content: 'skip' },
    ],
  };

  it('reads ids, run ids and seq from the stock gateway', () => {
    expect(historyMessages(history)).toMatchObject([
      { id: 'u1', role: 'user', content: '你好', seq: 1 },
      { id: 'a1', role: 'assistant', content: '您好', runId: 'k-1', seq: 2 },
      { id: 'hist_2_', role: 'assistant', content: 'x' },
    ]);
  });

  it('keeps unsent local messages and a streaming reply, drops the rest of what was shown', () => {
    const local: ChatMessage[] = [
      { id: 'user_local_1', role: 'user', content: ' 你好 ' },
      { id: 'user_local_2', role: 'user', content: '还没记下' },
      { id: 'm_k-2', role: 'assistant', content: 'str', streaming: true },
      { id: 'old', role: 'assistant', content: 'gone' },
    ];
    expect(mergeHistory(local, historyMessages(history)).map((m) => m.id)).toEqual([
      'u1',
      'a1',
      'hist_2_',
      'user_local_2',
      'm_k-2',
    ]);
  });
});

describe('list building', () => {
  const msg = (
    i: number,
    role: ChatMessage['role'] = 'assistant',
    content = `m${i}`,
  ): ChatMessage => ({
    id: `id${i}`,
    role,
    content,
  });

  it('shows the last 200 with a note on the hidden ones', () => {
    const rows = buildRows(Array.from({ length: 205 }, (_, i) => msg(i)));
    expect(rows[0]).toEqual({ kind: 'hidden-note', hidden: 5 });
    expect(rows).toHaveLength(MAX_SHOWN + 1);
    expect(rows[1]).toMatchObject({ kind: 'message', message: { id: 'id5' } });
  });

  it('hides heartbeats, folds repeats and groups tool runs', () => {
    const rows = buildRows([
      msg(1, 'user', '[OpenClaw heartbeat poll] x'),
      msg(2, 'assistant', 'HEARTBEAT_OK.'),
      msg(3, 'assistant', 'HEARTBEAT_OKAY is text'),
      msg(4, 'assistant', 'same  reply'),
      msg(5, 'assistant', 'same reply'),
      msg(6, 'assistant', 'same reply '),
      { ...msg(7, 'tool', 'a'), toolCallId: 't1' },
      { ...msg(8, 'tool', 'b'), toolCallId: 't2' },
      msg(9, 'assistant', '[assistant turn failed before producing content]'),
    ]);
    expect(
      rows.map((r) =>
        r.kind === 'message'
          ? `${r.message.id}×${r.repeat}`
          : r.kind === 'tools'
            ? `tools:${r.messages.length}`
            : r.kind,
      ),
    ).toEqual(['id3×1', 'id4×3', 'tools:2']);
  });

  it('filters by a search term in nested content, and leaves tools out when switched off', () => {
    const messages: ChatMessage[] = [
      msg(1, 'user', 'Find ALPHA'),
      { ...msg(2, 'tool', ''), toolArgs: { path: '/alpha' } },
      msg(3, 'assistant', 'beta'),
    ];
    expect(buildRows(messages, { searchTerm: 'alpha' })).toHaveLength(2);
    expect(buildRows(messages, { showTools: false })).toHaveLength(2);
  });
});

describe('export and regenerate', () => {
  it('writes the conversation as Markdown with its tool calls', () => {
    const md = conversationMarkdown('agent:main:main', [
      { id: 'u', role: 'user', content: '你好' },
      { id: 'a', role: 'assistant', content: '您好', aborted: true },
      { id: 'e', role: 'error', content: 'boom' },
      {
        id: 't',
        role: 'tool',
        content: 'x',
        toolName: 'ls',
        toolArgs: { path: '.' },
        toolOutput: 'a.txt',
      },
    ]);
    expect(md).toBe(
      [
        '# OpenClaw 会话 agent:main:main',
        '',
        '## 🧑 用户\n\n你好\n\n## 🤖 助手(已中止)\n\n您好\n\n> ⚠️ 错误: boom\n\n## 🛠 工具调用\n\n### 🔧 调用 ls\n\n```json\n{\n  "path": "."\n}\n```\n\n### 📦 结果 ls\n\n```\na.txt\n```',
      ].join('\n'),
    );
    expect(exportFileName('agent:main:main')).toBe('openclaw-agent:main:main.md');
  });

  it('finds the user message a reply answers', () => {
    const list: ChatMessage[] = [
      { id: 'u1', role: 'user', content: 'one' },
      { id: 'a1', role: 'assistant', content: 'x' },
      { id: 'u2', role: 'user', content: 'two' },
      { id: 'a2', role: 'assistant', content: 'y' },
    ];
    expect(promptBefore(list, 'a2')?.content).toBe('two');
    expect(promptBefore(list, 'a1')?.content).toBe('one');
    expect(promptBefore(list, 'u1')).toBeNull();
  });
});

describe('sessions', () => {
  it('reads titles and names an untitled session by its key', () => {
    const list = readSessions({
      sessions: [
        { key: 'agent:main:main', label: ' 周报 ' },
        {
          sessionKey: 'agent:main:direct:1f-5d4e21',
          displayName: 'webchat',
          origin: { label: 'webchat' },
        },
        { displayName: 'no key' },
      ],
    });
    expect(list.map((e) => e.title)).toEqual(['周报', '']);
    expect(sessionTitle(list[1], 'agent:main:direct:1f-5d4e21')).toBe('未命名会话 · #5d4e21');
    expect(sessionTitle(undefined, 'main')).toBe('新对话');
  });
});
