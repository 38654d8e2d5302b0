// The device's login history: which companies and user names were used, and
// the saved passwords (encrypted; see passwordStore.ts) keyed by company::user.

export const HISTORY_KEY = 'orvane_login_history';
export const HISTORY_LIMIT = 10;

export interface LoginRecord {
  company: string;
  username: string;
}

export interface LoginHistory {
  records: LoginRecord[];
  savedPasswords: Record<string, string>;
}

function local(): Storage | undefined {
  try {
    return window.localStorage;
  } catch {
    return undefined;
  }
}

export function pairKey(company: string, username: string): string {
  return `${company}::${username}`;
}

function isRecord(v: unknown): v is LoginRecord {
  if (v === null || typeof v !== 'object') return false;
  const r = v as Record<string, unknown>;
  return typeof r.company === 'string' && typeof r.username === 'string';
}

/** A missing or unreadable history reads as empty. */
export function readHistory(): LoginHistory {
  const empty: LoginHistory = { records: [], savedPasswords: {} };
  let raw: string | null = null;
  try {
    raw = local()?.getItem(HISTORY_KEY) ?? null;
  } catch {
    return empty;
  }
  if (!raw) return empty;
  try {
    const parsed = JSON.parse(raw) as unknown;
    if (parsed === null || typeof parsed !== 'object') return empty;
    const obj = parsed as Record<string, unknown>;
    const records = Array.isArray(obj.records) ? obj.records.filter(isRecord) : [];
    const saved: Record<string, string> = {};
    if (obj.savedPasswords && typeof obj.savedPasswords === 'object') {
      for (const [k, v] of Object.entries(obj.savedPasswords as Record<string, unknown>)) {
        if (typeof v === 'string') saved[k] = v;
      }
    }
    return { records, savedPasswords: saved };
  } catch {
    return empty;
  }
}

export function writeHistory(history: LoginHistory): void {
  try {
    local()?.setItem(HISTORY_KEY, JSON.stringify(history));
  } catch {
    // storage full or refused: the history is a convenience only
  }
}

/** Puts the pair first, drops an older record of the same company, keeps the newest ten. */
export function recordLogin(company: string, username: string): LoginHistory {
  const c = company.trim();
  const u = username.trim();
  const history = readHistory();
  if (!c || !u) return history;
  const records = [{ company: c, username: u }, ...history.records.filter((r) => r.company !== c)];
  const next = { ...history, records: records.slice(0, HISTORY_LIMIT) };
  writeHistory(next);
  return next;
}

/** Removes the company's record and every saved password of that company. */
export function removeCompany(company: string): LoginHistory {
  const history = readHistory();
  const prefix = `${company}::`;
  const savedPasswords = Object.fromEntries(
    Object.entries(history.savedPasswords).filter(([k]) => !k.startsWith(prefix)),
  );
  const next = { records: history.records.filter((r) => r.company !== company), savedPasswords };
  writeHistory(next);
  return next;
}

export function usernameFor(history: LoginHistory, company: string): string | undefined {
  return history.records.find((r) => r.company === company)?.username;
}

export function clearHistory(): void {
  try {
    local()?.removeItem(HISTORY_KEY);
  } catch {
    // nothing stored that we can reach
  }
}
