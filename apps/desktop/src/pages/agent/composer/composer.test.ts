// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { newAttachment, uploaded } from './attachments';
import {
  BUILT_IN_COMMANDS,
  findCommand,
  helpText,
  matchingCommands,
  mergeGatewayCommands,
} from './commands';
import { droppedText, inputHistory, readDraft, recall, rememberInput, writeDraft } from './inputs';
import { compactCount, runLocalCommand, usageText, type CommandContext } from './localCommands';
import { applyMention, mentionOptions, mentionQuery } from './mentions';
import {
  OfflineQueue,
  QUEUE_LIMIT,
  deadLetterKey,
  deadLetterSummary,
  isDue,
  queueKey,
} from './queue';
import { quotaWarning } from './quota';
import type { KeyValueStore } from './storage';
import { cleanTitle, firstLineTitle, titleFromAnswer, titleRequestBody } from './titles';

function memoryStore(): KeyValueStore & { data: Map<string, string> } {
  const data = new Map<string, string>();
  return {
    data,
    getItem: (k) => data.get(k) ?? null,
    setItem: (k, v) => void data.set(k, v),
    removeItem: (k) => void data.delete(k),
  };
}

describe('offline queue', () => {
  const clock = () => {
    let now = 1_000_000;
    return { now: () => now, advance: (ms: number) => (now += ms) };
  };

  it('keeps messages across a restart and sends them when the connection is back', async () => {
    const store = memoryStore();
    const time = clock();
    const queued = new OfflineQueue(store, time.now, () => 'idem-1').enqueue(
      'agent:a:main',
      'hello',
    );
    expect(queued?.id).toMatch(/^q_1000000_[0-9a-z]{4}$/);
    expect(JSON.parse(store.data.get(queueKey('agent:a:main')) ?? '[]')).toHaveLength(1);

    const restarted = new OfflineQueue(store, time.now);
    const sent: string[] = [];
    await restarted.flush('agent:a:main', (m) => {
      sent.push(`${m.message}/${m.idempotencyKey}`);
      return Promise.resolve();
    });
    expect(sent).toEqual(['hello/idem-1']);
    expect(store.data.has(queueKey('agent:a:main'))).toBe(false);
  });

  it('refuses a message when 50 wait already', () => {
    const queue = new OfflineQueue(memoryStore());
    for (let i = 0; i < QUEUE_LIMIT; i++) expect(queue.enqueue('s', `m${i}`)).not.toBeNull();
    expect(queue.enqueue('s', 'one too many')).toBeNull();
    expect(queue.pending('s')).toHaveLength(QUEUE_LIMIT);
  });

  it('backs off 1, 2, 5, 15 s and makes the fifth failure a dead letter; retry resets it', async () => {
    const store = memoryStore();
    const time = clock();
    const queue = new OfflineQueue(store, time.now);
    queue.enqueue('s', 'doomed');
    const fail = () => Promise.reject(new Error('x'.repeat(300)));
    const attempts: number[] = [];
    for (const wait of [0, 1_000, 2_000, 5_000, 15_000]) {
      time.advance(wait - 1);
      const [before] = queue.pending('s');
      if (before && before.attempts > 0) expect(isDue(before, time.now())).toBe(false);
      time.advance(1);
      await queue.flush('s', fail);
      attempts.push(queue.pending('s')[0]?.attempts ?? -1);
    }
    expect(attempts).toEqual([1, 2, 3, 4, -1]);
    const [dead] = queue.deadLetters('s');
    expect(dead?.attempts).toBe(5);
    expect(dead?.lastErrorMessage).toHaveLength(240);
    expect(deadLetterSummary(1)).toBe('1 条消息发送失败(已重试 5 次)');

    expect(queue.retry('s', dead?.id ?? '')).toBe(true);
    expect(store.data.has(deadLetterKey('s'))).toBe(false);
    const sent: string[] = [];
    await queue.flush('s', (m) => {
      sent.push(`${m.message}:${m.attempts}`);
      return Promise.resolve();
    });
    expect(sent).toEqual(['doomed:0']);
  });

  it('runs one flush at a time and keeps what was queued meanwhile', async () => {
    const queue = new OfflineQueue(memoryStore());
    queue.enqueue('s', 'first');
    let release: () => void = () => undefined;
    const first = queue.flush(
      's',
      () =>
        new Promise<void>((resolve) => {
          release = resolve;
        }),
    );
    expect(await queue.flush('s', () => Promise.resolve())).toEqual([]);
    queue.enqueue('s', 'second');
    release();
    await first;
    expect(queue.pending('s').map((m) => m.message)).toEqual(['second']);
  });
});

describe('drafts, history and dropped text', () => {
  it('keeps a draft per session and removes it when empty', () => {
    const store = memoryStore();
    writeDraft(store, 's', 'half typed');
    expect(readDraft(store, 's')).toBe('half typed');
    writeDraft(store, 's', '');
    expect(store.data.has('openclaw:draft:s')).toBe(false);
  });

  it('remembers 50 distinct inputs, newest first, and walks them', () => {
    const store = memoryStore();
    for (let i = 0; i < 55; i++) rememberInput(store, 's', `m${i}`);
    rememberInput(store, 's', 'm50');
    const history = inputHistory(store, 's');
    expect(history).toHaveLength(50);
    expect(history.slice(0, 3)).toEqual(['m50', 'm54', 'm53']);
    let step = recall(history, -1, 'typed', 'older');
    expect(step).toEqual({ index: 0, text: 'm50' });
    step = recall(history, step.index, 'typed', 'older');
    expect(step.text).toBe('m54');
    step = recall(history, step.index, 'typed', 'newer');
    step = recall(history, step.index, 'typed', 'newer');
    expect(step).toEqual({ index: -1, text: 'typed' });
  });

  it('quotes dropped lines and file addresses', () => {
    expect(droppedText("file:///tmp/my%20file.txt\n\nit's here\n")).toBe(
      `'/tmp/my file.txt' 'it'\\''s here' `,
    );
    expect(droppedText('\n')).toBe('');
  });

  it('offers agents before skills, at most eight, and completes the mention', () => {
    const options = [
      { kind: 'skill' as const, id: 'sales.report', label: 'Sales report' },
      { kind: 'agent' as const, id: 'sales-bot', label: '销售助手', description: 'd' },
      ...Array.from({ length: 10 }, (_, i) => ({
        kind: 'skill' as const,
        id: `s${i}`,
        label: `Sales ${i}`,
      })),
    ];
    const q = mentionQuery('ask @SAL', 8);
    expect(q).toEqual({ start: 4, query: 'SAL' });
    const shown = mentionOptions(options, q?.query ?? '');
    expect(shown).toHaveLength(8);
    expect(shown[0]?.id).toBe('sales-bot');
    expect(applyMention('ask @SAL now', 8, 4, 'sales-bot')).toEqual({
      text: 'ask @sales-bot  now',
      cursor: 15,
    });
    expect(mentionQuery('mail a@b c', 10)).toBeNull();
  });
});

describe('slash commands', () => {
  it('resolves aliases and knows which commands go to the agent', () => {
    expect(findCommand(BUILT_IN_COMMANDS, '/abort')?.name).toBe('/stop');
    expect(findCommand(BUILT_IN_COMMANDS, '/export-session')?.name).toBe('/export');
    expect(findCommand(BUILT_IN_COMMANDS, '/reset')?.local).toBe(false);
    expect(matchingCommands(BUILT_IN_COMMANDS, '/th').map((c) => c.name)).toEqual([
      '/think',
      '/think low',
      '/think medium',
      '/think high',
    ]);
  });

  it('replaces the gateway commands on each answer, never shadowing a built-in one', () => {
    const first = mergeGatewayCommands(BUILT_IN_COMMANDS, {
      commands: [
        { name: 'deploy', description: 'Ship it', category: 'ops', executeLocal: true },
        { name: '/new', description: 'shadow' },
        { name: 'lint' },
      ],
    });
    const added = first.filter((c) => c.fromGateway);
    expect(added).toEqual([
      { name: '/deploy', help: 'Ship it', category: 'tools', local: true, fromGateway: true },
      { name: '/lint', help: '/lint', category: 'tools', local: false, fromGateway: true },
    ]);
    const second = mergeGatewayCommands(first, [{ name: 'other', category: 'model' }]);
    expect(second.filter((c) => c.fromGateway).map((c) => c.name)).toEqual(['/other']);
    expect(second).toHaveLength(BUILT_IN_COMMANDS.length + 1);
  });

  it('writes the help with categories and agent marks', () => {
    const help = helpText(BUILT_IN_COMMANDS);
    expect(help.startsWith('**Available Commands**\n\n**Session**\n`/new` — 开新会话')).toBe(true);
    expect(help).toContain('`/reset` — 重置当前会话(发 /reset 给 agent) *(agent)*');
    expect(help).toContain('`/model <name>` — 切换 LLM 模型');
    expect(help.endsWith('\n\nType `/` to open the command menu.')).toBe(true);
  });
});

describe('local command handler', () => {
  function context(
    answers: Record<string, (params?: Record<string, unknown>) => unknown>,
    extra: Partial<CommandContext> = {},
  ) {
    const notes: string[] = [];
    const calls: [string, Record<string, unknown> | undefined][] = [];
    const ctx: CommandContext = {
      gateway: {
        call: <T>(method: string, params?: Record<string, unknown>) => {
          calls.push([method, params]);
          const answer = answers[method];
          if (!answer) return Promise.reject(new Error(`no ${method}`));
          try {
            return Promise.resolve(answer(params) as T);
          } catch (e) {
            return Promise.reject(e as Error);
          }
        },
      },
      connected: true,
      connectionStatus: 'open',
      sessionKey: 'agent:main:main',
      agentId: 'main',
      thinkingLevel: 'medium',
      verbose: false,
      modelIds: [],
      skillCount: 0,
      commands: BUILT_IN_COMMANDS,
      view: {
        selectSession: (key) => notes.push(`select ${key}`),
        closePanels: () => undefined,
        exportSession: () => notes.push('export'),
        clearMessages: () => notes.push('cleared'),
        showLogs: () => notes.push('logs'),
      },
      note: (text) => notes.push(text),
      uuid: () => 'u-1',
      ...extra,
    };
    return { ctx, notes, calls };
  }

  it.each([
    ['/think extreme', 'Unrecognized thinking level "extreme". Valid levels: low, medium, high.'],
    ['/fast maybe', 'Unrecognized fast mode "maybe". Valid: status, on, off.'],
    ['/verbose loud', 'Unrecognized verbose level "loud". Valid levels: off, on, full.'],
    ['/kill', 'Usage: `/kill <id|all>`'],
    ['/steer', 'Usage: `/steer <message>`'],
    ['/frobnicate', 'Unknown command: `/frobnicate`'],
  ])('%s', async (text, note) => {
    const { ctx, notes } = context({});
    expect(await runLocalCommand(text, ctx)).toBe(true);
    expect(notes).toEqual([note]);
  });

  it('reports aborting 1 of 2 running direct sessions', async () => {
    const { ctx, notes, calls } = context({
      'sessions.list': () => ({
        sessions: [
          { key: 'agent:main:main', status: 'running' },
          { key: 'agent:main:direct:a', status: 'running' },
          { key: 'agent:main:direct:b', status: 'running' },
          { key: 'agent:main:direct:c', status: 'running', endedAt: 5 },
        ],
      }),
      'chat.abort': (p) => ({ aborted: p?.sessionKey !== 'agent:main:direct:b' }),
    });
    await runLocalCommand('/kill all', ctx);
    expect(notes).toEqual(['Aborted 1 of 2 sub-agent sessions.']);
    expect(calls.filter(([m]) => m === 'chat.abort')).toHaveLength(2);
  });

  it('needs the connection and a session for gateway commands', async () => {
    const offline = context({}, { connected: false });
    await runLocalCommand('/compact', offline.ctx);
    expect(offline.notes).toEqual([
      'Cannot run `/compact`: Control UI is not connected to the Gateway.',
    ]);
    const noSession = context({}, { sessionKey: null });
    await runLocalCommand('/model', noSession.ctx);
    expect(noSession.notes).toEqual(['Cannot run `/model`: no active session.']);
  });

  it('leaves agent commands to the agent and answers the view commands', async () => {
    const { ctx, notes } = context({ 'sessions.reset': () => ({}) });
    expect(await runLocalCommand('/reset', ctx)).toBe(false);
    expect(await runLocalCommand('/tools', ctx)).toBe(false);
    expect(await runLocalCommand('/new', ctx)).toBe(true);
    expect(await runLocalCommand('/clear', ctx)).toBe(true);
    expect(await runLocalCommand('/trace', ctx)).toBe(true);
    expect(notes).toEqual([
      'select agent:main:direct:u-1',
      'Starting new session...',
      'cleared',
      'Chat history cleared.',
      'logs',
    ]);
    const none = context({}, { agentId: null });
    await runLocalCommand('/new', none.ctx);
    expect(none.notes).toEqual(['未授权任何 Agent,无法新建会话。请联系主管申请 Agent 权限。']);
  });

  it('answers compact, model, agents and their failures', async () => {
    const { ctx, notes } = context({
      'sessions.compact': () => ({ compacted: true, tokensBefore: 12000, tokensAfter: 3400 }),
      'sessions.list': () => ({
        sessions: [{ key: 'agent:main:main' }],
        defaults: { model: 'local/scripted' },
      }),
      'agents.list': () => ({
        agents: [{ id: 'main', identity: { name: 'Main' } }, { id: 'ops' }],
        defaultId: 'main',
      }),
      'sessions.patch': () => {
        throw new Error('patch refused');
      },
    });
    await runLocalCommand('/compact', ctx);
    await runLocalCommand('/model', ctx);
    await runLocalCommand('/model gpt-x', ctx);
    await runLocalCommand('/agents', ctx);
    expect(notes).toEqual([
      `Context compacted successfully (${(12000).toLocaleString()} → ${(3400).toLocaleString()} tokens).`,
      '**Current model:** `local/scripted`',
      'Failed to set model: patch refused',
      '**Agents** (2)\n- `main` — Main *(default)*\n- `ops` — ops',
    ]);
  });

  it('writes usage with short counts and the context share', () => {
    expect([999, 1500, 2000, 1_250_000].map(compactCount)).toEqual(['999', '1.5k', '2k', '1.3M']);
    expect(
      usageText({ inputTokens: 1500, outputTokens: 500, contextTokens: 8000, model: 'm' }),
    ).toBe(
      '**Session Usage**\nInput: **1.5k** tokens\nOutput: **500** tokens\nTotal: **2k** tokens\nContext: **25%** of 8k\nModel: `m`',
    );
    expect(usageText({ totalTokensFresh: false, inputTokens: 10 })).toContain(
      'Total: **~10** tokens',
    );
    expect(usageText({})).toContain('Total: **n/a** tokens');
  });
});

describe('quota, attachments and titles', () => {
  const now = Date.parse('2026-12-21T08:00:00Z');
  it.each([
    [96, 100, 50, 100, 'critical', '今日 LLM 用量已达 96%(个人配额) · 1h 30m 后重置'],
    [10, 100, 97, 100, 'critical', '今日 LLM 用量已达 97%(企业总额) · 1h 30m 后重置'],
    [85, 100, 0, 0, 'warn', '今日 LLM 用量 85%(个人),接近上限'],
    [10, 0, 81, 100, 'warn', '今日 LLM 用量 81%(企业),接近上限'],
    [10, 100, 10, 100, 'ok', ''],
  ])('personal %d/%d, company %d/%d → %s', (pu, pl, cu, cl, level, text) => {
    const w = quotaWarning(
      {
        perUserDailyUsed: pu,
        perUserDailyLimit: pl,
        dailyTokenUsed: cu,
        dailyTokenLimit: cl,
        resetAt: '2026-12-21T09:30:00Z',
      },
      now,
    );
    expect(w).toEqual({ level, text });
  });

  it('counts minutes to a near reset, never below zero', () => {
    const q = { perUserDailyUsed: 2, perUserDailyLimit: 1, dailyTokenUsed: 0, dailyTokenLimit: 0 };
    expect(quotaWarning({ ...q, resetAt: now + 25 * 60_000 }, now).text).toBe(
      '今日 LLM 用量已达 150%(个人配额) · 25m 后重置',
    );
    expect(quotaWarning({ ...q, resetAt: now - 60_000 }, now).text).toMatch(/ 0m 后重置$/);
  });

  it('refuses files by type and size before uploading', () => {
    expect(
      newAttachment({ name: 'big.mp4', type: 'video/mp4', size: 60 * 1024 * 1024 }).errorMessage,
    ).toBe('超过 50 MB 上限');
    expect(
      newAttachment({ name: 'setup.exe', type: 'application/x-msdownload', size: 10 }),
    ).toMatchObject({
      status: 'failed',
      errorMessage: '不支持的 MIME: application/x-msdownload',
    });
    const ok = newAttachment({ name: 'a.md', type: 'text/markdown', size: 10 }, 7);
    expect(ok).toMatchObject({ status: 'uploading' });
    expect(ok.id).toMatch(/^att_7_.{4}$/);
    expect(uploaded(ok, { token: 't1' })).toMatchObject({ status: 'uploaded', token: 't1' });
    expect(uploaded(ok, {})).toMatchObject({
      status: 'failed',
      errorMessage: 'server 未返回 token',
    });
  });

  it('names a conversation from its first line and from the model', () => {
    expect(firstLineTitle('### Quarterly plan for the spring launch event')).toBe(
      'Quarterly plan for the spring …',
    );
    expect(firstLineTitle('```js\ncode\n```\n> - quoted line')).toBe('code');
    expect(cleanTitle('  「季度  计划」  ')).toBe('季度 计划');
    expect(cleanTitle('"' + 'x'.repeat(50) + '"')).toHaveLength(40);
    expect(titleFromAnswer({ choices: [{ message: { content: '《标题》' } }] })).toBe('标题');
    expect(titleFromAnswer('not json')).toBe('');
    const body = titleRequestBody('m', 'u'.repeat(801), 'a');
    expect(body.messages[1]?.content).toBe(`用户:${'u'.repeat(800)}…\n\n助手:a`);
    expect(body).toMatchObject({ model: 'm', max_tokens: 40, temperature: 0.3, stream: false });
  });
});
