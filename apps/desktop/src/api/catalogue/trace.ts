import { act, call, defined, path, type CallOptions, type JsonObject } from './request';

export interface CovertCheckResult {
  /** Whether the code has a covert code at all. */
  hasCovert: boolean;
  /** Whether the supplied covert code matches. */
  genuine: boolean;
  [field: string]: unknown;
}

export type TraceStage = 'raw_material' | 'production' | 'qc' | 'logistics' | 'retail';

export interface TraceNode {
  id: string;
  stage: string;
  data?: JsonObject;
  ts: string | number;
}

export interface TraceNodeInput {
  token: string;
  stage: TraceStage;
  data?: JsonObject;
}

export interface SerialRow {
  token: string;
  serial: string;
  lot?: string;
  mfgDate?: string;
}

export interface BulkSerializeInput {
  skuId: string;
  rows: SerialRow[];
  /** Only checks the rows when true. */
  dryRun?: boolean;
}

export interface BulkSerializeResult {
  dryRun?: boolean;
  bound: number;
  errors: { token?: string; serial?: string; reason: string }[];
  [field: string]: unknown;
}

export interface SerializedItem {
  id: string;
  serial: string;
  lot?: string;
  mfgDate?: string;
  createdAt?: string | number;
  boundToken?: string;
  boundStatus?: string;
}

export type PackageLevel = 'unit' | 'box' | 'case' | 'pallet';

export interface LinkPackagesInput {
  parentToken: string;
  childTokens: string[];
  level: PackageLevel;
}

export interface LinkResult {
  linked: number;
  skipped: { token: string; reason: string }[];
}

export function assignCovertCode(
  token: string,
  options?: CallOptions,
): Promise<{ covert: string }> {
  return call('POST', '/quilora/covert/assign', { body: { token }, options });
}

export function verifyCovertCode(
  token: string,
  covert: string,
  options?: CallOptions,
): Promise<CovertCheckResult> {
  return call('POST', '/quilora/covert/verify', { body: { token, covert }, options });
}

export function getCodeTrace(token: string, options?: CallOptions): Promise<TraceNode[]> {
  return call('GET', path`/quilora/trace/tokens/${token}`, { options });
}

/** Appends a node to a code's trace; nodes are never changed or removed. */
export function recordTraceNode(input: TraceNodeInput, options?: CallOptions): Promise<void> {
  return act('POST', '/quilora/trace/nodes', { body: defined(input), options });
}

/** The SKU's static trace record: field name to value. */
export function getSkuTrace(skuId: string, options?: CallOptions): Promise<JsonObject> {
  return call('GET', path`/quilora/trace/skus/${skuId}`, { options });
}

export function bulkSerializeItems(
  input: BulkSerializeInput,
  options?: CallOptions,
): Promise<BulkSerializeResult> {
  const { skuId, rows, dryRun = false } = input;
  return call('POST', '/quilora/serialization/items/bulk', {
    body: { skuId, rows, dryRun },
    options,
  });
}

export function listSerializedItems(
  skuId: string,
  options?: CallOptions,
): Promise<SerializedItem[]> {
  return call('GET', '/quilora/serialization/items', { query: { skuId }, options });
}

export function unlinkPackage(
  parentToken: string,
  childToken: string,
  options?: CallOptions,
): Promise<void> {
  return act('POST', '/quilora/packages/unlink', { body: { parentToken, childToken }, options });
}

export function linkPackages(input: LinkPackagesInput, options?: CallOptions): Promise<LinkResult> {
  const { parentToken, childTokens, level } = input;
  return call('POST', '/quilora/packages/link-batch', {
    body: { parentToken, childTokens, level },
    options,
  });
}

/** Creates a container code at `level`; answers its token. */
export function createContainer(
  level: PackageLevel,
  options?: CallOptions,
): Promise<{ token: string }> {
  return call('POST', '/quilora/packages/container', { body: { level }, options });
}

/** Tokens of the containers holding the package. */
export function getPackageAncestors(token: string, options?: CallOptions): Promise<string[]> {
  return call('GET', path`/quilora/packages/${token}/ancestors`, { options });
}

/** Tokens of the package's direct children. */
export function getPackageChildren(token: string, options?: CallOptions): Promise<string[]> {
  return call('GET', path`/quilora/packages/${token}/children`, { options });
}
