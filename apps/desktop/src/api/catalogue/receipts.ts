import { act, call, defined, nonBlank, path, type CallOptions, type JsonObject } from './request';

export type ReceiptStatus = 'review' | 'verified' | 'rejected' | 'pending';

export interface Receipt {
  id: string;
  status: string;
  /** 0 to 100; absent when not scored. */
  fraudScore?: number;
  parsed?: JsonObject;
  rejectReason?: string;
  ts?: string | number;
  [field: string]: unknown;
}

export interface ReceiptListFilter {
  status?: string;
  limit?: number;
  offset?: number;
}

export type ReceiptReview = { decision: 'approve' } | { decision: 'reject'; reason?: string };

export function listReviewQueue(options?: CallOptions): Promise<Receipt[]> {
  return call('GET', '/quilora/receipts/review/queue', { options });
}

export function listReceipts(
  filter: ReceiptListFilter = {},
  options?: CallOptions,
): Promise<Receipt[]> {
  const { status, limit, offset } = filter;
  return call('GET', '/quilora/receipts', { query: { status, limit, offset }, options });
}

/** Approves or rejects a receipt; a rejection's blank reason is left out. */
export function reviewReceipt(
  receiptId: string,
  review: ReceiptReview,
  options?: CallOptions,
): Promise<void> {
  const body =
    review.decision === 'reject'
      ? defined({ decision: review.decision, reason: nonBlank(review.reason) })
      : { decision: review.decision };
  return act('POST', path`/quilora/receipts/${receiptId}/review`, { body, options });
}

export function getReceipt(receiptId: string, options?: CallOptions): Promise<Receipt> {
  return call('GET', path`/quilora/receipts/${receiptId}`, { options });
}
