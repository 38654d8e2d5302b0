// Tool-execution approvals of the gateway, both kinds in one list.

export type ApprovalKind = 'tool' | 'plugin';

export interface GatewayApproval {
  id: string;
  kind: ApprovalKind;
  title: string;
  reason: string;
  args: unknown;
  createdAt: number | null;
  expiresAt: number | null;
  status: string;
}

type Entry = Record<string, unknown>;
const rec = (v: unknown): Entry =>
  typeof v === 'object' && v !== null && !Array.isArray(v) ? (v as Entry) : {};
const text = (v: unknown): string | undefined =>
  typeof v === 'string' && v !== '' ? v : undefined;
const time = (v: unknown): number | null =>
  typeof v === 'number'
    ? v
    : typeof v === 'string' && !Number.isNaN(Date.parse(v))
      ? Date.parse(v)
      : null;

export function readApprovals(answer: unknown, kind: ApprovalKind): GatewayApproval[] {
  const list = rec(answer).approvals;
  return (Array.isArray(list) ? list : []).flatMap((raw) => {
    const e = rec(raw);
    const id = text(e.id);
    if (id === undefined) return [];
    const owner = kind === 'tool' ? text(e.skillId) : text(e.pluginId);
    const action = kind === 'tool' ? text(e.toolName) : text(e.pluginAction);
    return [
      {
        id,
        kind,
        title: `${owner ?? '?'}.${action ?? '?'}`,
        reason: text(e.reason) ?? '',
        args: e.args,
        createdAt: time(e.createdAt),
        expiresAt: time(e.expiresAt),
        status: text(e.status) ?? 'pending',
      },
    ];
  });
}

export function decideMethod(kind: ApprovalKind): string {
  return kind === 'tool' ? 'exec-approval.decide' : 'plugin-approval.decide';
}

/** "· 剩 <s>s" and whether it is urgent (under a minute), or null without an expiry. */
export function remaining(
  expiresAt: number | null,
  now: number,
): { text: string; urgent: boolean } | null {
  if (expiresAt === null) return null;
  const seconds = Math.max(0, Math.round((expiresAt - now) / 1000));
  return { text: `· 剩 ${seconds}s`, urgent: seconds < 60 };
}
