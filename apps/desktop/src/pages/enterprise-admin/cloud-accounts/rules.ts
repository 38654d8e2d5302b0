// The cloud accounts page's rules: money values, the low-runway warning, the
// drawer's checks and body, the tiles and the filter.

export interface CloudAccount {
  id: string;
  name: string;
  provider: string;
  credentialId: string | null;
  credentialName: string | null;
  balance: number | null;
  balanceCurrency: string | null;
  monthlySpend: number | null;
  dailyAvgSpend: number | null;
  budgetAmount: number | null;
  regionList: string[];
  status: string;
  estimatedDaysLeft: number | null;
  lastCheckAt: string | null;
  lastCheckError: string | null;
}

export const ACCOUNT_STATUSES = ['active', 'pending', 'invalid', 'error'] as const;
export const LOW_RUNWAY_DAYS = 7;

/** "—" when absent; else the currency code and a blank, then the number grouped for the locale. */
export function formatMoney(
  value: number | null | undefined,
  currency: string | null | undefined,
  locale = 'zh-CN',
): string {
  if (value === null || value === undefined || !Number.isFinite(value)) return '—';
  const number = new Intl.NumberFormat(locale, { maximumFractionDigits: 2 }).format(value);
  const code = currency?.trim() ?? '';
  return code === '' ? number : `${code} ${number}`;
}

/** The days shown beside the status when the runway is short, else none. */
export function lowRunway(daysLeft: number | null | undefined): string | null {
  if (daysLeft === null || daysLeft === undefined || !Number.isFinite(daysLeft)) return null;
  return daysLeft < LOW_RUNWAY_DAYS ? daysLeft.toFixed(1) : null;
}

/** Regions split at commas and line breaks, trimmed, blanks dropped. */
export function splitRegions(text: string): string[] {
  return text
    .split(/[,\n\r，]/)
    .map((r) => r.trim())
    .filter((r) => r !== '');
}

export interface AccountDraft {
  name: string;
  credentialId: string;
  budget: string;
  regions: string;
}

export type AccountError = 'nameRequired' | 'budgetInvalid' | 'credentialRequired';

export type AccountCheck =
  | {
      ok: true;
      body: {
        name: string;
        credentialId?: string;
        budgetAmount: number | null;
        regionList: string[];
      };
    }
  | { ok: false; error: AccountError };

export function accountBody(draft: AccountDraft, creating: boolean): AccountCheck {
  const name = draft.name.trim();
  if (name === '') return { ok: false, error: 'nameRequired' };
  const budgetText = draft.budget.trim();
  let budgetAmount: number | null = null;
  if (budgetText !== '') {
    const n = Number(budgetText);
    if (!Number.isFinite(n) || n < 0) return { ok: false, error: 'budgetInvalid' };
    budgetAmount = n;
  }
  if (creating && draft.credentialId === '') return { ok: false, error: 'credentialRequired' };
  const regionList = splitRegions(draft.regions);
  return {
    ok: true,
    body: creating
      ? { name, credentialId: draft.credentialId, budgetAmount, regionList }
      : { name, budgetAmount, regionList },
  };
}

export function accountTiles(accounts: readonly CloudAccount[]): {
  total: number;
  healthy: number;
  attention: number;
} {
  const healthy = accounts.filter((a) => a.status === 'active').length;
  return { total: accounts.length, healthy, attention: accounts.length - healthy };
}

export function filterAccounts(
  accounts: readonly CloudAccount[],
  search: string,
  status: string,
): CloudAccount[] {
  const q = search.trim().toLowerCase();
  return accounts.filter(
    (a) =>
      (status === '' || a.status === status) &&
      (q === '' ||
        [a.name, a.provider, a.credentialName ?? ''].some((v) => v.toLowerCase().includes(q))),
  );
}

export type Tone = 'success' | 'danger' | 'default' | 'warning';

export function accountStatusTone(status: string): Tone {
  if (status === 'active') return 'success';
  if (status === 'invalid' || status === 'error') return 'danger';
  return 'default';
}

export function diagnosisTone(status: string): Tone {
  if (status === 'ok') return 'success';
  if (status === 'warning') return 'warning';
  return 'danger';
}
