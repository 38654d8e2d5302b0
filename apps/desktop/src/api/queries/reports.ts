import { queryOptions } from '@tanstack/react-query';
import { getInsights, getLivePulse } from '../catalogue/reports';
import { areaKeys } from './keys';

export const reportsKeys = areaKeys('reports');

export const getLivePulseQuery = () =>
  queryOptions({
    queryKey: reportsKeys.part('livePulse'),
    queryFn: ({ signal }) => getLivePulse({ signal }),
  });

export const getInsightsQuery = () =>
  queryOptions({
    queryKey: reportsKeys.part('insights'),
    queryFn: ({ signal }) => getInsights({ signal }),
  });
