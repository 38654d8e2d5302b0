import { errorMessage } from '@/api/errors';
import type { Caller } from '../gateway/userConfig';
import { findCommand, helpText, splitCommand, type SlashCommand } from './commands';

// The commands the console answers itself; each result is a local note.

export interface CommandView {
  selectSession(key: string): void;
  closePanels(): void;
  exportSession(): void;
  clearMessages(): void;
  showLogs(): void;
}

export interface CommandContext {
  gateway: Caller;
  connected: boolean;
  connectionStatus: string;
  sessionKey: string | null;
  agentId: string | null;
  thinkingLevel: string | null;
  verbose: boolean;
  modelIds: readonly string[];
  skillCount: number;
  commands: readonly SlashCommand[];
  view: CommandView;
  note(text: string): void;
  uuid?: () => string;
}

type Entry = Record<string, unknown>;

function record(value: unknown): Entry {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
    ? (value as Entry)
    : {};
}

function list(value: unknown, field: string): Entry[] {
  const raw = Array.isArray(value) ? value : record(value)[field];
  return Array.isArray(raw) ? raw.map(record) : [];
}

const str = (v: unknown): string | undefined => (typeof v === 'string' && v !== '' ? v : undefined);
const num = (v: unknown): number | undefined =>
  typeof v === 'number' && Number.isFinite(v) ? v : undefined;

export function compactCount(n: number): string {
  const short = (value: number, unit: string) => `${value.toFixed(1).replace(/\.0$/, '')}${unit}`;
  if (Math.abs(n) >= 1_000_000) return short(n / 1_000_000, 'M');
  if (Math.abs(n) >= 1_000) return short(n / 1_000, 'k');
  return String(n);
}

async function sessionEntry(
  ctx: CommandContext,
): Promise<{ entry: Entry | undefined; defaults: Entry }> {
  const answer = await ctx.gateway.call('sessions.list');
  const entry = list(answer, 'sessions').find((s) => s.key === ctx.sessionKey);
  return { entry, defaults: record(record(answer).defaults) };
}

const THINK_LEVELS = ['low', 'medium', 'high'];
const VERBOSE: Record<string, 'off' | 'on' | 'full'> = {
  off: 'off',
  false: 'off',
  no: 'off',
  '0': 'off',
  full: 'full',
  all: 'full',
  everything: 'full',
  on: 'on',
  minimal: 'on',
  true: 'on',
  yes: 'on',
  '1': 'on',
};

async function patch(ctx: CommandContext, fields: Entry): Promise<void> {
  await ctx.gateway.call('sessions.patch', { key: ctx.sessionKey, ...fields });
}

async function attempt(
  ctx: CommandContext,
  failure: string,
  work: () => Promise<string>,
): Promise<void> {
  try {
    ctx.note(await work());
  } catch (e) {
    ctx.note(`${failure}: ${errorMessage(e)}`);
  }
}

function plural(n: number, word: string): string {
  return n === 1 ? word : `${word}s`;
}

async function kill(ctx: CommandContext, arg: string): Promise<string> {
  if (arg === '') return 'Usage: `/kill <id|all>`';
  const sessions = list(await ctx.gateway.call('sessions.list'), 'sessions').filter((s) => {
    const key = str(s.key);
    return (
      key !== undefined &&
      (key.includes(':sub:') || key.includes(':direct:')) &&
      key !== ctx.sessionKey
    );
  });
  const all = arg.toLowerCase() === 'all';
  const targets = all
    ? sessions.filter((s) => s.status === 'running' && s.endedAt == null)
    : sessions.filter((s) => {
        const key = str(s.key) ?? '';
        return key === arg || key.includes(arg);
      });
  if (targets.length === 0)
    return all
      ? 'No active sub-agent sessions found.'
      : `No matching sub-agent sessions found for \`${arg}\`.`;
  const results = await Promise.allSettled(
    targets.map((s) => ctx.gateway.call('chat.abort', { sessionKey: s.key })),
  );
  const counted = results.filter(
    (r) => r.status === 'fulfilled' && record(r.value).aborted !== false,
  ).length;
  const m = targets.length;
  if (counted === 0) return 'No active runs to abort.';
  const whole = counted === m;
  if (all)
    return whole
      ? `Aborted ${counted} sub-agent ${plural(counted, 'session')}.`
      : `Aborted ${counted} of ${m} sub-agent sessions.`;
  return whole
    ? `Aborted ${counted} matching sub-agent ${plural(counted, 'session')} for \`${arg}\`.`
    : `Aborted ${counted} of ${m} matching sub-agent sessions for \`${arg}\`.`;
}

async function connected(ctx: CommandContext, cmd: string, arg: string): Promise<void> {
  switch (cmd) {
    case 'compact':
      return attempt(ctx, 'Compaction failed', async () => {
        const r = record(await ctx.gateway.call('sessions.compact', { key: ctx.sessionKey }));
        if (r.compacted === true) {
          const before = num(r.tokensBefore ?? r.before);
          const after = num(r.tokensAfter ?? r.after);
          const counts =
            before !== undefined && after !== undefined
              ? ` (${before.toLocaleString()} → ${after.toLocaleString()} tokens)`
              : '';
          return `Context compacted successfully${counts}.`;
        }
        const reason = str(r.reason);
        return reason ? `Compaction skipped: ${reason}` : 'Compaction skipped.';
      });
    case 'model':
      if (arg === '')
        return attempt(ctx, 'Failed to get model info', async () => {
          const { entry, defaults } = await sessionEntry(ctx);
          const current = str(entry?.model) ?? str(defaults.model) ?? 'default';
          const lines = [`**Current model:** \`${current}\``];
          if (ctx.modelIds.length > 0) {
            const shown = ctx.modelIds.slice(0, 10).map((id) => `\`${id}\``);
            const more = ctx.modelIds.length > 10 ? ` +${ctx.modelIds.length - 10} more` : '';
            lines.push(`**Available:** ${shown.join(', ')}${more}`);
          }
          return lines.join('\n');
        });
      return attempt(ctx, 'Failed to set model', async () => {
        await patch(ctx, { model: arg });
        return `Model set to \`${arg}\`.`;
      });
    case 'think': {
      if (arg === '')
        return attempt(ctx, 'Failed to get thinking level', async () => {
          const { entry, defaults } = await sessionEntry(ctx);
          const level = str(entry?.thinkingLevel) ?? str(defaults.thinkingLevel) ?? 'medium';
          return `Current thinking level: **${level}**.\nValid levels: low, medium, high.`;
        });
      const level = arg.toLowerCase();
      if (!THINK_LEVELS.includes(level)) {
        ctx.note(`Unrecognized thinking level "${arg}". Valid levels: low, medium, high.`);
        return;
      }
      return attempt(ctx, 'Failed to set thinking level', async () => {
        await patch(ctx, { thinkingLevel: level });
        return `Thinking level set to **${level}**.`;
      });
    }
    case 'fast': {
      const value = arg.toLowerCase();
      if (value === '' || value === 'status')
        return attempt(ctx, 'Failed to get fast mode', async () => {
          const { entry } = await sessionEntry(ctx);
          return `Current fast mode: **${entry?.fastMode === true ? 'on' : 'off'}**.\nValid: status, on, off.`;
        });
      if (value !== 'on' && value !== 'off') {
        ctx.note(`Unrecognized fast mode "${arg}". Valid: status, on, off.`);
        return;
      }
      return attempt(ctx, 'Failed to set fast mode', async () => {
        await patch(ctx, { fastMode: value === 'on' });
        return value === 'on' ? 'Fast mode enabled.' : 'Fast mode disabled.';
      });
    }
    case 'verbose': {
      if (arg === '')
        return attempt(ctx, 'Failed to get verbose level', async () => {
          const { entry } = await sessionEntry(ctx);
          return `Current verbose level: **${str(entry?.verboseLevel) ?? 'off'}**.\nValid: on, full, off.`;
        });
      const level = VERBOSE[arg.toLowerCase()];
      if (!level) {
        ctx.note(`Unrecognized verbose level "${arg}". Valid levels: off, on, full.`);
        return;
      }
      return attempt(ctx, 'Failed to set verbose mode', async () => {
        await patch(ctx, { verboseLevel: level });
        return `Verbose mode set to **${level}**.`;
      });
    }
    case 'usage':
      return attempt(ctx, 'Failed to get usage', async () => {
        const { entry } = await sessionEntry(ctx);
        if (!entry) return 'No active session.';
        return usageText(entry);
      });
    case 'agents':
      return attempt(ctx, 'Failed to list agents', async () => {
        const answer = await ctx.gateway.call('agents.list');
        const agents = list(answer, 'agents');
        if (agents.length === 0) return 'No agents configured.';
        const defaultId = str(record(answer).defaultId);
        const lines = [`**Agents** (${agents.length})`];
        for (const a of agents) {
          const id = str(a.id) ?? '';
          const name = str(record(a.identity).name) ?? str(a.name) ?? id;
          const runtime = str(record(a.runtime).id) ?? str(a.runtimeId);
          lines.push(
            `- \`${id}\` — ${name}${id === defaultId ? ' *(default)*' : ''}${runtime ? ` · runtime \`${runtime}\`` : ''}`,
          );
        }
        return lines.join('\n');
      });
    case 'kill':
      return attempt(ctx, 'Failed to abort', () => kill(ctx, arg));
    case 'steer':
      if (arg === '') {
        ctx.note('Usage: `/steer <message>`');
        return;
      }
      return attempt(ctx, 'Failed to steer', async () => {
        const { entry } = await sessionEntry(ctx);
        if (entry?.status !== 'running' || entry.endedAt != null)
          return 'No active run. Use the chat input or `/redirect` instead.';
        const uuid = ctx.uuid ?? (() => crypto.randomUUID());
        await ctx.gateway.call('chat.send', {
          sessionKey: ctx.sessionKey,
          message: arg,
          deliver: false,
          idempotencyKey: uuid(),
        });
        return 'Steered.';
      });
    case 'redirect':
      if (arg === '') {
        ctx.note('Usage: `/redirect <message>`');
        return;
      }
      return attempt(ctx, 'Failed to redirect', async () => {
        await ctx.gateway.call('sessions.steer', { key: ctx.sessionKey, message: arg });
        return 'Redirected.';
      });
    default: {
      ctx.note(`Unknown command: \`/${cmd}\``);
      return;
    }
  }
}

export function usageText(entry: Entry): string {
  const input = num(entry.inputTokens);
  const output = num(entry.outputTokens);
  const fresh = entry.totalTokensFresh !== false;
  const sum =
    input === undefined && output === undefined ? undefined : (input ?? 0) + (output ?? 0);
  const show = (n: number | undefined) => (n === undefined ? 'n/a' : compactCount(n));
  const lines = [
    '**Session Usage**',
    `Input: **${show(input)}** tokens`,
    `Output: **${show(output)}** tokens`,
    `Total: **${sum === undefined ? 'n/a' : `${fresh ? '' : '~'}${compactCount(sum)}`}** tokens`,
  ];
  const context = num(entry.contextTokens);
  if (fresh && context !== undefined && context > 0) {
    const used = num(entry.totalTokens) ?? sum ?? 0;
    lines.push(`Context: **${Math.round((used / context) * 100)}%** of ${compactCount(context)}`);
  }
  const model = str(entry.model);
  if (model) lines.push(`Model: \`${model}\``);
  return lines.join('\n');
}

function statusText(ctx: CommandContext): string {
  return [
    '**Status**',
    `WebSocket: \`${ctx.connectionStatus}\``,
    `Agent: \`${ctx.agentId ?? '未选'}\``,
    `Session: \`${ctx.sessionKey ?? '无'}\``,
    `Thinking: \`${ctx.thinkingLevel ?? 'medium'}\``,
    `Verbose: \`${ctx.verbose ? 'on' : 'off'}\``,
    `Models: ${ctx.modelIds.length}`,
    `Skills: ${ctx.skillCount}`,
  ].join('\n');
}

/** Runs a slash command the console answers; false when it goes to the agent. */
export async function runLocalCommand(text: string, ctx: CommandContext): Promise<boolean> {
  const { word, arg } = splitCommand(text);
  const cmd = word.replace(/^\//, '').toLowerCase();
  switch (cmd) {
    case 'stop':
      return true;
    case 'new':
      if (!ctx.agentId) {
        ctx.note('未授权任何 Agent,无法新建会话。请联系主管申请 Agent 权限。');
        return true;
      }
      ctx.view.selectSession(
        `agent:${ctx.agentId}:direct:${(ctx.uuid ?? (() => crypto.randomUUID()))()}`,
      );
      ctx.view.closePanels();
      ctx.note('Starting new session...');
      return true;
    case 'reset':
      return false;
    case 'export':
    case 'export-session':
      ctx.view.exportSession();
      ctx.note('Exporting session...');
      return true;
    case 'focus':
    case 'unfocus':
      ctx.note('Toggled focus mode.');
      return true;
    case 'clear':
      try {
        await ctx.gateway.call('sessions.reset', { key: ctx.sessionKey });
        ctx.view.clearMessages();
        ctx.view.closePanels();
        ctx.note('Chat history cleared.');
      } catch (e) {
        ctx.note(`Failed to clear: ${errorMessage(e)}`);
      }
      return true;
  }
  const known = findCommand(ctx.commands, word);
  if (known && !known.local) return false;
  if (cmd === 'trace') {
    ctx.view.showLogs();
    return true;
  }
  if (cmd === 'status') {
    ctx.note(statusText(ctx));
    return true;
  }
  if (cmd === 'help' || cmd === 'commands') {
    ctx.note(helpText(ctx.commands));
    return true;
  }
  if (!ctx.connected) {
    ctx.note(`Cannot run \`/${cmd}\`: Control UI is not connected to the Gateway.`);
    return true;
  }
  if (!ctx.sessionKey) {
    ctx.note(`Cannot run \`/${cmd}\`: no active session.`);
    return true;
  }
  try {
    await connected(ctx, cmd, arg);
  } catch (e) {
    ctx.note(`Command \`/${cmd}\` failed unexpectedly: ${errorMessage(e)}`);
  }
  return true;
}
