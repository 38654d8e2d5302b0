import {
  act,
  call,
  callRaw,
  defined,
  nonBlank,
  path,
  type CallOptions,
  type JsonObject,
} from './request';

export type CodeStatus = 'printed' | 'assigned' | 'active' | 'void';
export type ResolutionType = 'item' | 'sku' | 'group' | 'url';
/** Count of codes per status; the backend may report statuses beyond the known four. */
export type StatusCounts = Partial<Record<string, number>>;

export interface IssueBatchInput {
  /** Two letters or digits. */
  segmentPrefix: string;
  count: number;
  /** A fresh random UUID per attempt; one is drawn when left out. */
  idempotencyKey?: string;
  label?: string;
  note?: string;
  /** Name of the segment this issue creates. */
  segmentName?: string;
  /** Bound batches give both; blank batches neither. */
  resolutionType?: 'item' | 'sku' | 'group';
  ref?: string;
}

export interface IssueResult {
  batchId: string;
  count: number;
  seqStart: number;
  seqEnd: number;
  /** What the batch was bound to; absent for blank batches. */
  bound?: string;
  tokens: string[];
}

export interface BatchSummary {
  batchId: string;
  segmentPrefix: string;
  resolutionType?: ResolutionType;
  label?: string;
  note?: string;
  count: number;
  /** The batch's sequence range within its segment. */
  seqStart?: number;
  seqEnd?: number;
  byStatus: StatusCounts;
  /** From 0 to 1. */
  activatedRate: number;
  createdAt: string | number;
}

export interface CodeSegment {
  prefix: string;
  name?: string;
  note?: string;
  defaultResolutionType?: ResolutionType;
  status: 'active' | 'archived';
  issuedCount: number;
}

export type CodeSegmentChange =
  | { name: string; note: string; defaultResolutionType?: ResolutionType }
  | { status: 'active' | 'archived' };

export interface CodeListFilter {
  status?: string;
  segment?: string;
  batchId?: string;
  limit?: number;
  offset?: number;
}

export interface CodeRecord {
  token: string;
  /** One of `CodeStatus`; other values come from newer backends. */
  status: string;
  resolutionType?: ResolutionType;
  targetRef?: string;
  targetUrl?: string;
  batchId?: string;
  segmentPrefix?: string;
  createdAt?: string | number;
  boundAt?: string | number;
  activatedAt?: string | number;
  [field: string]: unknown;
}

export interface BatchStats {
  total: number;
  byStatus: StatusCounts;
  activatedRate: number;
}

export interface ScanRecord {
  id: string;
  ts: string | number;
  channel?: string;
  geo?: JsonObject;
  device?: JsonObject;
  [field: string]: unknown;
}

export interface BindingTarget {
  resolutionType: ResolutionType;
  ref: string;
  url: string;
}

export function issueCodeBatch(
  input: IssueBatchInput,
  options?: CallOptions,
): Promise<IssueResult> {
  const body = defined({ ...input, idempotencyKey: input.idempotencyKey ?? crypto.randomUUID() });
  return call('POST', '/quilora/codes/batch', { body, options });
}

export function listCodeBatches(options?: CallOptions): Promise<BatchSummary[]> {
  return call('GET', '/quilora/codes/batches', { options });
}

export function listCodeSegments(options?: CallOptions): Promise<CodeSegment[]> {
  return call('GET', '/quilora/codes/segments', { options });
}

export function updateCodeSegment(
  prefix: string,
  change: CodeSegmentChange,
  options?: CallOptions,
): Promise<void> {
  return act('PUT', path`/quilora/codes/segments/${prefix}`, { body: defined(change), options });
}

export function listCodes(
  filter: CodeListFilter = {},
  options?: CallOptions,
): Promise<CodeRecord[]> {
  const { status, segment, batchId, limit, offset } = filter;
  return call('GET', '/quilora/codes', {
    query: { status, segment, batchId, limit, offset },
    options,
  });
}

export function getBatchStats(batchId: string, options?: CallOptions): Promise<BatchStats> {
  return call('GET', path`/quilora/codes/batch/${batchId}/stats`, { options });
}

export function listCodeScans(token: string, options?: CallOptions): Promise<ScanRecord[]> {
  return call('GET', path`/quilora/codes/${token}/scans`, { options });
}

export function getCode(token: string, options?: CallOptions): Promise<CodeRecord> {
  return call('GET', path`/quilora/codes/${token}`, { options });
}

/** Voids a code for good; a blank reason is left out. */
export function voidCode(
  token: string,
  reason?: string,
  options?: CallOptions,
): Promise<CodeRecord> {
  return call('POST', path`/quilora/codes/${token}/void`, {
    body: defined({ reason: nonBlank(reason) }),
    options,
  });
}

export function bindCode(
  token: string,
  target: BindingTarget,
  options?: CallOptions,
): Promise<CodeRecord> {
  return call('POST', path`/quilora/codes/${token}/bind`, { body: bindingBody(target), options });
}

export function rebindCode(
  token: string,
  target: BindingTarget,
  options?: CallOptions,
): Promise<CodeRecord> {
  return call('POST', path`/quilora/codes/${token}/rebind`, { body: bindingBody(target), options });
}

/** Binds every still-blank code of the batch; answers how many were bound. */
export function bindBatch(
  batchId: string,
  target: BindingTarget,
  options?: CallOptions,
): Promise<{ bound: number }> {
  return call('POST', path`/quilora/codes/batch/${batchId}/bind`, {
    body: bindingBody(target),
    options,
  });
}

/** The batch as a variable-data-printing CSV file's text. */
export function exportBatchCsv(batchId: string, options?: CallOptions): Promise<{ csv: string }> {
  return call('GET', path`/quilora/codes/batch/${batchId}/export`, { options });
}

/** The batch's QR images as a ZIP archive, printed for `domain` when one is given. */
export async function exportBatchQr(
  batchId: string,
  domain?: string,
  options?: CallOptions,
): Promise<Blob> {
  const response = await callRaw('GET', path`/quilora/codes/batch/${batchId}/export-qr`, {
    query: { domain },
    options,
  });
  return response.blob();
}

function bindingBody({ resolutionType, ref, url }: BindingTarget): BindingTarget {
  return { resolutionType, ref, url };
}
