// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { decideMethod, readApprovals, remaining } from './approvals';
import { GOVERNANCE_REFUSAL, checkConfigSave, governedChanges, hiddenFromForm } from './config';
import { canSaveCron, cronSave, readCronTasks, runStatusColour } from './cron';
import {
  crossCheck,
  formatUsd,
  readUsageLogs,
  readUsageRows,
  trendPoints,
  usageCsv,
  usageCsvName,
  usageTotals,
} from './usage';

describe('usage', () => {
  it('names group rows by the grouping, then model, then provider', () => {
    const rows = readUsageRows(
      {
        rows: [
          { agentId: 'main', inputTokens: 10, outputTokens: 5, costUsd: 0.5, callCount: 2 },
          { model: 'm' },
          {},
        ],
      },
      'agent',
    );
    expect(rows.map((r) => r.name)).toEqual(['main', 'm', '—']);
    expect(usageTotals(rows)).toEqual({
      inputTokens: 10,
      outputTokens: 5,
      costUsd: 0.5,
      callCount: 2,
    });
    expect(formatUsd(0.5)).toBe('$0.5000');
  });

  it.each([
    [1030, 0, 1000, 0, 0.03, '(>2% 关注)'],
    [1000, 1.06, 1000, 1, 0.06, '(>5% 异常)'],
    [1010, 0, 1000, 0, 0.01, '(正常)'],
    [500, 0, 0, 0, 0, '(正常)'],
  ])(
    'tokens %d cost %d vs core %d/%d → %s %s',
    (tokens, cost, coreTokens, coreCost, deviation, verdict) => {
      const result = crossCheck(
        { inputTokens: tokens, outputTokens: 0, costUsd: cost, callCount: 0 },
        { coreTotalTokens: coreTokens, coreCostUsd: coreCost },
      );
      expect(result.deviation).toBeCloseTo(deviation);
      expect(result.verdict).toBe(verdict);
    },
  );

  it('scales the trend to the largest point, at least 1', () => {
    expect(trendPoints([])).toBe('');
    expect(
      trendPoints([
        { ts: 1, tokens: 0 },
        { ts: 2, tokens: 0 },
      ]),
    ).toBe('0.0,80.0 800.0,80.0');
    expect(
      trendPoints([
        { ts: 1, tokens: 50 },
        { ts: 2, tokens: 100 },
        { ts: 3, tokens: 0 },
      ]),
    ).toBe('0.0,40.0 400.0,0.0 800.0,80.0');
  });

  it('exports the call log through the CSV writer, quoting what needs it', () => {
    const logs = readUsageLogs({
      logs: [
        {
          id: 'a',
          ts: 1,
          sessionKey: 'agent:main:main',
          agentId: 'main',
          model: 'm,1',
          inputTokens: 3,
          costUsd: 0.1,
        },
        { id: 'b', sessionKey: '=cmd()', model: 'say "hi"' },
      ],
    });
    expect(usageCsv(logs)).toBe(
      'ts,sessionKey,agent,model,inputTokens,outputTokens,costUsd,latencyMs\r\n' +
        '1,agent:main:main,main,"m,1",3,,0.1,\r\n' +
        `,'=cmd(),,"say ""hi""",,,,\r\n`,
    );
    expect(usageCsvName(42)).toBe('openclaw-usage-42.csv');
  });
});

describe('configuration governance', () => {
  const loaded = { models: { providers: { openai: { apiKey: 'stored' } } }, ui: { theme: 'dark' } };

  it('lets an edit elsewhere through although the loaded configuration holds a governed key', () => {
    const edited = { ...loaded, ui: { theme: 'light' } };
    expect(checkConfigSave(JSON.stringify(edited), loaded)).toEqual({ ok: true, config: edited });
  });

  it.each([
    [{ ...loaded, tools: { openaiApiKey: 'sk-x' } }, ['tools.openaiApiKey']],
    [
      { ...loaded, models: { providers: { openai: { apiKey: 'changed' } } } },
      ['models.providers.openai', 'models.providers.openai.apiKey'],
    ],
    [{ ...loaded, anthropic: {} }, ['anthropic']],
    [{ ...loaded, tools: { openaiModel: 'gpt' } }, []],
    [{ ...loaded, a: { b: { c: { d: { e: { f: { api_key: 'deep' } } } } } } }, []],
    [{ ...loaded, list: [{ apiKey: 'in a list' }] }, ['list[0].apiKey']],
  ])('governed changes of %j', (edited, keys) => {
    expect(governedChanges(edited, loaded)).toEqual(keys);
  });

  it('refuses broken JSON and governed writes with their texts', () => {
    expect(checkConfigSave('{', loaded)).toMatchObject({
      ok: false,
      error: expect.stringMatching(/^JSON 解析失败:/) as unknown,
    });
    expect(checkConfigSave(JSON.stringify({ x: { openaiApiKey: 'k' } }), {})).toEqual({
      ok: false,
      error: GOVERNANCE_REFUSAL,
    });
  });

  it('keeps model settings out of the form', () => {
    expect(['llmProxy', 'OpenAI', 'anthropicKey', 'gateway'].map(hiddenFromForm)).toEqual([
      true,
      true,
      true,
      false,
    ]);
  });
});

describe('scheduled tasks', () => {
  it('reads both the plain and the stock gateway shapes', () => {
    const tasks = readCronTasks({
      jobs: [
        {
          id: 'a',
          name: 'Daily',
          schedule: '0 9 * * *',
          prompt: 'report',
          agent: 'main',
          lastRunAt: 5,
        },
        {
          id: 'b',
          name: 'Stock',
          schedule: { kind: 'cron', expr: '*/5 * * * *' },
          payload: { kind: 'agentTurn', message: 'ping' },
          agentId: 'ops',
          enabled: false,
          state: { nextRunAtMs: 9 },
        },
        { name: 'no id' },
      ],
    });
    expect(tasks).toEqual([
      {
        id: 'a',
        name: 'Daily',
        schedule: '0 9 * * *',
        prompt: 'report',
        agent: 'main',
        enabled: true,
        lastRunAt: 5,
        nextRunAt: null,
      },
      {
        id: 'b',
        name: 'Stock',
        schedule: '*/5 * * * *',
        prompt: 'ping',
        agent: 'ops',
        enabled: false,
        lastRunAt: null,
        nextRunAt: 9,
      },
    ]);
  });

  it('saves only with name, expression and prompt, as add or update', () => {
    const draft = { name: 'n', schedule: '0 9 * * *', prompt: ' ', agent: '', enabled: true };
    expect(canSaveCron(draft)).toBe(false);
    expect(canSaveCron({ ...draft, prompt: 'p' })).toBe(true);
    expect(cronSave({ ...draft, prompt: 'p' })).toEqual({
      method: 'cron.add',
      params: { name: 'n', schedule: '0 9 * * *', prompt: 'p', enabled: true },
    });
    expect(cronSave({ ...draft, id: 'x', prompt: 'p', agent: 'main' }).method).toBe('cron.update');
    expect(['success', 'failed', 'queued'].map(runStatusColour)).toEqual(['green', 'red', 'amber']);
  });
});

describe('gateway approvals', () => {
  it('reads both kinds and counts down to the expiry', () => {
    const [tool] = readApprovals(
      {
        approvals: [
          { id: '1', skillId: 'shell', toolName: 'exec', reason: 'r', expiresAt: 70_000 },
        ],
      },
      'tool',
    );
    const [plugin] = readApprovals(
      { approvals: [{ id: '2', pluginId: 'web', pluginAction: 'fetch' }] },
      'plugin',
    );
    expect(tool).toMatchObject({ title: 'shell.exec', status: 'pending' });
    expect(plugin?.title).toBe('web.fetch');
    expect(decideMethod('plugin')).toBe('plugin-approval.decide');
    expect(remaining(70_000, 0)).toEqual({ text: '· 剩 70s', urgent: false });
    expect(remaining(70_000, 20_000)).toEqual({ text: '· 剩 50s', urgent: true });
    expect(remaining(null, 0)).toBeNull();
  });
});
