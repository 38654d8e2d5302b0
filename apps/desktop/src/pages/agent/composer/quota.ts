// The day's model quota, as the composer warns about it.

export const QUOTA_REFRESH_MS = 60_000;

export interface Quota {
  dailyTokenUsed: number;
  dailyTokenLimit: number;
  perUserDailyUsed: number;
  perUserDailyLimit: number;
  resetAt: string | number | null;
}

export type QuotaLevel = 'ok' | 'warn' | 'critical';

const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export function readQuota(answer: unknown): Quota | null {
  if (typeof answer !== 'object' || answer === null) return null;
  const a = answer as Record<string, unknown>;
  const reset = a.resetAt;
  return {
    dailyTokenUsed: num(a.dailyTokenUsed),
    dailyTokenLimit: num(a.dailyTokenLimit),
    perUserDailyUsed: num(a.perUserDailyUsed),
    perUserDailyLimit: num(a.perUserDailyLimit),
    resetAt: typeof reset === 'string' || typeof reset === 'number' ? reset : null,
  };
}

export function share(used: number, limit: number): number {
  if (limit <= 0) return 0;
  return Math.min(used / limit, 1.5);
}

export function levelOf(value: number): QuotaLevel {
  if (value >= 0.95) return 'critical';
  if (value >= 0.8) return 'warn';
  return 'ok';
}

export interface QuotaWarning {
  level: QuotaLevel;
  text: string;
}

function untilReset(resetAt: Quota['resetAt'], now: number): string {
  const at = resetAt === null ? now : typeof resetAt === 'number' ? resetAt : Date.parse(resetAt);
  const minutes = Math.max(0, Math.round(((Number.isNaN(at) ? now : at) - now) / 60_000));
  return minutes >= 60
    ? `${Math.floor(minutes / 60)}h ${minutes % 60}m 后重置`
    : `${minutes}m 后重置`;
}

export function quotaWarning(quota: Quota, now: number): QuotaWarning {
  const user = share(quota.perUserDailyUsed, quota.perUserDailyLimit);
  const company = share(quota.dailyTokenUsed, quota.dailyTokenLimit);
  const userLevel = levelOf(user);
  const companyLevel = levelOf(company);
  const pct = (v: number) => Math.round(v * 100);
  if (userLevel === 'critical' || companyLevel === 'critical') {
    const which =
      userLevel === 'critical' ? ` ${pct(user)}%(个人配额)` : ` ${pct(company)}%(企业总额)`;
    return {
      level: 'critical',
      text: `今日 LLM 用量已达${which} · ${untilReset(quota.resetAt, now)}`,
    };
  }
  if (userLevel === 'warn' || companyLevel === 'warn') {
    const which = userLevel === 'warn' ? ` ${pct(user)}%(个人)` : ` ${pct(company)}%(企业)`;
    return { level: 'warn', text: `今日 LLM 用量${which},接近上限` };
  }
  return { level: 'ok', text: '' };
}
