// Scheduled tasks as the gateway lists them, read whichever shape it uses.

export interface CronTask {
  id: string;
  name: string;
  schedule: string;
  prompt: string;
  agent: string | null;
  enabled: boolean;
  lastRunAt: number | null;
  nextRunAt: number | null;
}

export const CRON_PRESETS = [
  ['每天 9 点', '0 9 * * *'],
  ['每周一 9 点', '0 9 * * 1'],
  ['每月 1 号 9 点', '0 9 1 * *'],
  ['每小时整点', '0 * * * *'],
  ['每 5 分钟', '*/5 * * * *'],
] as const;

export const DEFAULT_CRON = '0 9 * * *';

type Entry = Record<string, unknown>;
const rec = (v: unknown): Entry =>
  typeof v === 'object' && v !== null && !Array.isArray(v) ? (v as Entry) : {};
const text = (v: unknown): string | null => (typeof v === 'string' && v !== '' ? v : null);

function time(v: unknown): number | null {
  if (typeof v === 'number' && Number.isFinite(v)) return v;
  if (typeof v === 'string') {
    const t = Date.parse(v);
    return Number.isNaN(t) ? null : t;
  }
  return null;
}

export function readCronTask(raw: unknown): CronTask | null {
  const e = rec(raw);
  const id = text(e.id);
  if (id === null) return null;
  const schedule =
    typeof e.schedule === 'string'
      ? e.schedule
      : (text(rec(e.schedule).expr) ?? text(e.expr) ?? '');
  const payload = e.payload;
  const prompt =
    text(e.prompt) ?? (typeof payload === 'string' ? payload : (text(rec(payload).message) ?? ''));
  const state = rec(e.state);
  return {
    id,
    name: text(e.name) ?? id,
    schedule,
    prompt,
    agent: text(e.agent) ?? text(e.agentId),
    enabled: e.enabled !== false,
    lastRunAt: time(e.lastRunAt) ?? time(state.lastRunAtMs),
    nextRunAt: time(e.nextRunAt) ?? time(state.nextRunAtMs),
  };
}

export function readCronTasks(answer: unknown): CronTask[] {
  const jobs = rec(answer).jobs;
  return (Array.isArray(jobs) ? jobs : [])
    .map(readCronTask)
    .filter((t): t is CronTask => t !== null);
}

export interface CronDraft {
  id?: string;
  name: string;
  schedule: string;
  prompt: string;
  agent: string;
  enabled: boolean;
}

export function canSaveCron(draft: CronDraft): boolean {
  return draft.name.trim() !== '' && draft.schedule.trim() !== '' && draft.prompt.trim() !== '';
}

/** The method and parameters a save sends. */
export function cronSave(draft: CronDraft): { method: 'cron.add' | 'cron.update'; params: Entry } {
  const params: Entry = {
    name: draft.name.trim(),
    schedule: draft.schedule.trim(),
    prompt: draft.prompt,
    enabled: draft.enabled,
  };
  if (draft.agent.trim() !== '') params.agent = draft.agent.trim();
  if (draft.id !== undefined) return { method: 'cron.update', params: { id: draft.id, ...params } };
  return { method: 'cron.add', params };
}

export function runStatusColour(status: unknown): 'green' | 'red' | 'amber' {
  return status === 'success' ? 'green' : status === 'failed' ? 'red' : 'amber';
}
