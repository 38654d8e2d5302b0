import type { PromoterSummary } from '@/api/catalogue/loyalty';
import { lookupStatus, type StatusMeta } from '@/components/status';

const STATUS: Record<string, StatusMeta> = {
  pending: { label: '待结算', color: 'warning' },
  approved: { label: '已核准', color: 'accent' },
  paid: { label: '已支付', color: 'success' },
  rejected: { label: '已驳回', color: 'danger' },
};

export function commissionStatus(status: string): StatusMeta {
  return lookupStatus(STATUS, status, 'warning');
}

export type Settlement = 'approved' | 'paid' | 'rejected';

/** The settlement steps a commission in `status` still allows, in menu order. */
export function settlementSteps(status: string): Settlement[] {
  if (status === 'pending') return ['approved', 'paid', 'rejected'];
  if (status === 'approved') return ['paid'];
  return [];
}

export const STEP_LABELS: Record<Settlement, string> = {
  approved: '核准',
  paid: '支付',
  rejected: '驳回',
};

/** What the page reports after a step: "佣金" and the new status's label. */
export function settledText(status: Settlement): string {
  return `佣金${commissionStatus(status).label}`;
}

export interface SummaryFigures {
  total: number | undefined;
  pending: number;
  approved: number;
  paid: number;
  rejected: number;
}

export function summaryFigures(summary: PromoterSummary | null | undefined): SummaryFigures {
  const by = summary?.byStatus ?? {};
  const n = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
  return {
    total: typeof summary?.total === 'number' ? summary.total : undefined,
    pending: n(by.pending),
    approved: n(by.approved),
    paid: n(by.paid),
    rejected: n(by.rejected),
  };
}
