import { queryOptions } from '@tanstack/react-query';
import {
  getLoyaltySummary,
  listCommissions,
  listEarnActions,
  listPromoters,
  listRewards,
} from '../catalogue/loyalty';
import { areaKeys } from './keys';

export const loyaltyKeys = areaKeys('loyalty');

export const listPromotersQuery = () =>
  queryOptions({
    queryKey: loyaltyKeys.part('promoters'),
    queryFn: ({ signal }) => listPromoters({ signal }),
  });

export const listCommissionsQuery = () =>
  queryOptions({
    queryKey: loyaltyKeys.part('commissions'),
    queryFn: ({ signal }) => listCommissions({ signal }),
  });

export const listEarnActionsQuery = () =>
  queryOptions({
    queryKey: loyaltyKeys.part('earnActions'),
    queryFn: ({ signal }) => listEarnActions({ signal }),
  });

export const getLoyaltySummaryQuery = () =>
  queryOptions({
    queryKey: loyaltyKeys.part('loyaltySummary'),
    queryFn: ({ signal }) => getLoyaltySummary({ signal }),
  });

export const listRewardsQuery = () =>
  queryOptions({
    queryKey: loyaltyKeys.part('rewards'),
    queryFn: ({ signal }) => listRewards({ signal }),
  });
