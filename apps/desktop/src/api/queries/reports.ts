import { queryOptions } from '@tanstack/react-query';
import {
  getGeoReport,
  getInsights,
  getLivePulse,
  getMatchRate,
  getReportOverview,
  getReportTrend,
  type GeoQuery,
  type ReportPeriod,
  type TrendQuery,
} from '../catalogue/reports';
import { areaKeys } from './keys';

export const reportsKeys = areaKeys('reports');

/** The overview of a period, or the all-time summary without one. */
export const getReportOverviewQuery = (period?: ReportPeriod) =>
  queryOptions({
    queryKey: reportsKeys.part('overview', period ? { ...period } : null),
    queryFn: ({ signal }) => getReportOverview(period, { signal }),
  });

export const getReportTrendQuery = (query: TrendQuery) =>
  queryOptions({
    queryKey: reportsKeys.part('trend', { ...query }),
    queryFn: ({ signal }) => getReportTrend(query, { signal }),
  });

export const getMatchRateQuery = (period: Partial<ReportPeriod> = {}) =>
  queryOptions({
    queryKey: reportsKeys.part('matchRate', { ...period }),
    queryFn: ({ signal }) => getMatchRate(period, { signal }),
  });

export const getGeoReportQuery = (query: GeoQuery) =>
  queryOptions({
    queryKey: reportsKeys.part('geo', { ...query }),
    queryFn: ({ signal }) => getGeoReport(query, { signal }),
  });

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
