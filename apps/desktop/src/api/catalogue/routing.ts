import { act, call, defined, path, type CallOptions, type JsonObject } from './request';

export type RulePurpose = 'scan_routing' | 'access_gate' | 'redemption';

/** An outcome: `kind` plus the fields of that kind (`ref`, `url`, `reason`, …). */
export interface Outcome {
  kind: string;
  [field: string]: unknown;
}

export interface Condition {
  dim: string;
  op: string;
  value?: unknown;
}

export interface Rule {
  id: string;
  desc?: string;
  match: 'all' | 'any';
  conditions: Condition[];
  outcome?: Outcome;
  rollout?: { salt: string; splits: { weight: number; outcome: Outcome }[] };
}

export interface RuleSetInput {
  name: string;
  purpose: RulePurpose;
  rules: Rule[];
  /** The outcome when no rule matches. */
  default: Outcome;
}

export interface RuleSet {
  id: string;
  name: string;
  purpose: string;
  rules: Rule[];
  defaultOutcome: Outcome;
  status: string;
  version: number;
  [field: string]: unknown;
}

export interface VisitorContext {
  dims: Record<string, unknown>;
  bucketKey: string;
}

export interface SimulationResult {
  context: VisitorContext;
  /** Absent when the default applied. */
  matchedRuleId?: string;
  outcome: Outcome;
  [field: string]: unknown;
}

/** The access gate's policy; its strategies are the backend's format. */
export interface GatePolicy {
  enabled: boolean;
  template: string;
  denyAction?: { mode: 'block' | 'cloak'; cloakUrl?: string };
  strategies?: JsonObject;
  [field: string]: unknown;
}

export interface GateContext {
  ip: string;
  geo: { country: string; timezone: string };
  userTimezone: string;
  visitCount: number;
  order: { id: string };
  userAgent?: string;
}

export interface GateDecision {
  outcome: { kind: string; reason?: string; url?: string };
  matchedRuleId?: string;
  dims?: JsonObject;
  [field: string]: unknown;
}

export interface BlockedRange {
  id: string;
  /** 32-bit numbers, most significant byte first; IPv4 ranges only. */
  startIp?: number;
  endIp?: number;
  /** The range's first and last address as text (IPv4 and IPv6). */
  start?: string;
  end?: string;
  cidr?: string;
  label?: string;
  /** Present for the brand's own entries; absent for the platform's baseline. */
  enterpriseId?: string;
  [field: string]: unknown;
}

const BLOCKLIST_PAGE = 500;

export function listRuleSets(options?: CallOptions): Promise<RuleSet[]> {
  return call('GET', '/quilora/routing', { options });
}

export function createRuleSet(ruleSet: RuleSetInput, options?: CallOptions): Promise<RuleSet> {
  return call('POST', '/quilora/routing', { body: ruleSetBody(ruleSet), options });
}

/** Evaluates the rule set for each visitor context; one result per context. */
export function simulateRuleSet(
  rulesetId: string,
  contexts: VisitorContext[],
  options?: CallOptions,
): Promise<SimulationResult[]> {
  return call('POST', path`/quilora/routing/${rulesetId}/simulate`, {
    body: { contexts },
    options,
  });
}

export function publishRuleSet(rulesetId: string, options?: CallOptions): Promise<RuleSet> {
  return call('POST', path`/quilora/routing/${rulesetId}/publish`, { options });
}

export function updateRuleSet(
  rulesetId: string,
  ruleSet: RuleSetInput,
  options?: CallOptions,
): Promise<RuleSet> {
  return call('PUT', path`/quilora/routing/${rulesetId}`, { body: ruleSetBody(ruleSet), options });
}

export function archiveRuleSet(rulesetId: string, options?: CallOptions): Promise<void> {
  return act('POST', path`/quilora/routing/${rulesetId}/archive`, { options });
}

/** Complete policies by template name ("strict", "relaxed", …). */
export function getGateTemplates(options?: CallOptions): Promise<Record<string, GatePolicy>> {
  return call('GET', '/quilora/access-control/templates', { options });
}

export function getGatePolicy(
  options?: CallOptions,
): Promise<{ policy: GatePolicy; rulesetId?: string }> {
  return call('GET', '/quilora/access-control/policy', { options });
}

/** Saves and publishes the policy; a saved policy is always a custom one. */
export function saveGatePolicy(policy: GatePolicy, options?: CallOptions): Promise<void> {
  return act('PUT', '/quilora/access-control/policy', {
    body: { ...policy, template: 'custom' },
    options,
  });
}

export function simulateGate(context: GateContext, options?: CallOptions): Promise<GateDecision> {
  return call('POST', '/quilora/access-control/simulate', { body: defined(context), options });
}

export function listBlockedRanges(
  limit: number = BLOCKLIST_PAGE,
  options?: CallOptions,
): Promise<BlockedRange[]> {
  return call('GET', '/quilora/access-control/blocklist', { query: { limit }, options });
}

export function getBlocklistStats(options?: CallOptions): Promise<{ count: number }> {
  return call('GET', '/quilora/access-control/blocklist/stats', { options });
}

/** Blocks a CIDR range or one address. */
export function blockRange(
  range: { start: string; label?: string },
  options?: CallOptions,
): Promise<void> {
  const { start, label } = range;
  return act('POST', '/quilora/access-control/blocklist', {
    body: defined({ start, label }),
    options,
  });
}

export function unblockRange(entryId: string, options?: CallOptions): Promise<void> {
  return act('DELETE', path`/quilora/access-control/blocklist/${entryId}`, { options });
}

function ruleSetBody({ name, purpose, rules, default: fallback }: RuleSetInput): RuleSetInput {
  return { name, purpose, rules, default: fallback };
}
