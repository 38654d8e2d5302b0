// The packing list of one container: what was scanned, what is counted and
// what a finish sends. A repeat scan never drops the entry it repeats: that
// unit is physically in the box and must still be counted and linked; the
// repeat only earns a notice. A finish sends the entries still "pending",
// never again the ones the backend already took.
import type { LinkResult, PackageLevel } from '@/api/catalogue/trace';

export type ScanState = 'pending' | 'ok' | 'dup' | 'self';

export interface ScanEntry {
  token: string;
  state: ScanState;
  reason?: string;
}

export interface StateLook {
  color: string;
  text: string;
  counted: boolean;
}

export const STATE_LOOKS: Record<ScanState, StateLook> = {
  pending: { color: '#8E8EA0', text: '待提交', counted: true },
  ok: { color: '#16A34A', text: '已收', counted: true },
  dup: { color: '#F59E0B', text: '重复·已拦', counted: false },
  self: { color: '#DC2626', text: '不能装自己', counted: false },
};

export const CONTAINER_LEVELS: readonly PackageLevel[] = ['box', 'case', 'pallet'];

const LEVEL_LABELS: Record<string, string> = {
  unit: '单件',
  box: '盒',
  case: '箱',
  pallet: '托盘',
};

export function levelLabel(level: string): string {
  return LEVEL_LABELS[level] ?? level;
}

/** Tokens above 12 characters as their first 10 and "…"; shorter ones whole. */
export function shortToken(token: string): string {
  return token.length > 12 ? `${token.slice(0, 10)}…` : token;
}

export interface ScanOutcome {
  list: ScanEntry[];
  /** Said when the scan changed nothing on the list. */
  notice?: string;
}

/** The list after scanning `token` into the container `container`; newest on top. */
export function addScan(list: readonly ScanEntry[], token: string, container: string): ScanOutcome {
  if (token === container) {
    return {
      list: [
        { token, state: 'self', reason: '不能装自己' },
        ...list.filter((e) => e.token !== token),
      ],
    };
  }
  if (list.some((e) => e.token === token)) {
    return { list: [...list], notice: `重复扫码:${shortToken(token)} 已在列表中,按一件计。` };
  }
  return { list: [{ token, state: 'pending' }, ...list] };
}

export function removeScan(list: readonly ScanEntry[], token: string): ScanEntry[] {
  return list.filter((e) => e.token !== token);
}

/** Entries that count as packed: pending and taken ones. */
export function countedOf(list: readonly ScanEntry[]): number {
  return list.filter((e) => STATE_LOOKS[e.state].counted).length;
}

/** What a finish sends, in list order: only what the backend has not taken yet. */
export function tokensToSend(list: readonly ScanEntry[]): string[] {
  return list.filter((e) => e.state === 'pending').map((e) => e.token);
}

/** Skipped entries turn "dup" with the backend's reason; the other sent ones "ok". */
export function applyLinkResult(
  list: readonly ScanEntry[],
  sent: readonly string[],
  result: LinkResult,
): ScanEntry[] {
  const skipped = new Map(result.skipped.map((s) => [s.token, s.reason]));
  const wasSent = new Set(sent);
  return list.map((e) => {
    if (!wasSent.has(e.token)) return e;
    const reason = skipped.get(e.token);
    return reason !== undefined
      ? { token: e.token, state: 'dup', reason }
      : { token: e.token, state: 'ok', reason: '已收' };
  });
}

export function finishReport(result: LinkResult): string {
  const n = result.skipped.length;
  const blocked = n > 0 ? `,${String(n)} 件被拦(见列表)` : '';
  return `装箱完成:成功装入 ${String(result.linked)} 件${blocked}。`;
}
