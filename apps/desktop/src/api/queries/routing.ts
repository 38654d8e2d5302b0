import { queryOptions } from '@tanstack/react-query';
import { getBlocklistStats, getGateTemplates, listRuleSets } from '../catalogue/routing';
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

export const getBlocklistStatsQuery = () =>
  queryOptions({
    queryKey: routingKeys.part('blocklistStats'),
    queryFn: ({ signal }) => getBlocklistStats({ signal }),
  });
