import { mutationOptions, queryOptions, type QueryClient } from '@tanstack/react-query';
import {
  archiveRuleSet,
  blockRange,
  createRuleSet,
  getBlocklistStats,
  getGatePolicy,
  getGateTemplates,
  listBlockedRanges,
  listRuleSets,
  publishRuleSet,
  saveGatePolicy,
  simulateGate,
  simulateRuleSet,
  unblockRange,
  updateRuleSet,
  type GateContext,
  type GatePolicy,
  type RuleSetInput,
  type VisitorContext,
} from '../catalogue/routing';
import { areaKeys } from './keys';

export const routingKeys = areaKeys('routing');

export const listRuleSetsQuery = () =>
  queryOptions({
    queryKey: routingKeys.part('ruleSets'),
    queryFn: ({ signal }) => listRuleSets({ signal }),
  });

export const getGateTemplatesQuery = () =>
  queryOptions({
    queryKey: routingKeys.part('gateTemplates'),
    queryFn: ({ signal }) => getGateTemplates({ signal }),
  });

export const getGatePolicyQuery = () =>
  queryOptions({
    queryKey: routingKeys.part('gatePolicy'),
    queryFn: ({ signal }) => getGatePolicy({ signal }),
  });

export const listBlockedRangesQuery = (limit?: number) =>
  queryOptions({
    queryKey: routingKeys.part('blocklist', limit ?? null),
    queryFn: ({ signal }) => listBlockedRanges(limit, { signal }),
  });

export const getBlocklistStatsQuery = () =>
  queryOptions({
    queryKey: routingKeys.part('blocklistStats'),
    queryFn: ({ signal }) => getBlocklistStats({ signal }),
  });

const refreshRuleSets = (client: QueryClient) => () =>
  client.invalidateQueries({ queryKey: routingKeys.part('ruleSets') });

export const createRuleSetMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: (ruleSet: RuleSetInput) => createRuleSet(ruleSet),
    onSuccess: refreshRuleSets(client),
  });

export const updateRuleSetMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: ({ rulesetId, ruleSet }: { rulesetId: string; ruleSet: RuleSetInput }) =>
      updateRuleSet(rulesetId, ruleSet),
    onSuccess: refreshRuleSets(client),
  });

export const publishRuleSetMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: (rulesetId: string) => publishRuleSet(rulesetId),
    onSuccess: refreshRuleSets(client),
  });

export const archiveRuleSetMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: (rulesetId: string) => archiveRuleSet(rulesetId),
    onSuccess: refreshRuleSets(client),
  });

/** A simulation reads; it is a mutation because the operator asks for it by a press. */
export const simulateRuleSetMutation = () =>
  mutationOptions({
    mutationFn: ({ rulesetId, contexts }: { rulesetId: string; contexts: VisitorContext[] }) =>
      simulateRuleSet(rulesetId, contexts),
  });

export const saveGatePolicyMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: (policy: GatePolicy) => saveGatePolicy(policy),
    // The gate's rule set is listed on the routing page too.
    onSuccess: () => client.invalidateQueries({ queryKey: routingKeys.all }),
  });

export const simulateGateMutation = () =>
  mutationOptions({ mutationFn: (context: GateContext) => simulateGate(context) });

const refreshBlocklist = (client: QueryClient) => () =>
  Promise.all([
    client.invalidateQueries({ queryKey: routingKeys.part('blocklist') }),
    client.invalidateQueries({ queryKey: routingKeys.part('blocklistStats') }),
  ]);

export const blockRangeMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: (range: { start: string; label?: string }) => blockRange(range),
    onSuccess: refreshBlocklist(client),
  });

export const unblockRangeMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: (entryId: string) => unblockRange(entryId),
    onSuccess: refreshBlocklist(client),
  });
