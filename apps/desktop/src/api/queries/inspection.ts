import { queryOptions } from '@tanstack/react-query';
import { getAuditStats, listRiskEvents } from '../catalogue/inspection';
import { areaKeys } from './keys';

export const inspectionKeys = areaKeys('inspection');

export const listRiskEventsQuery = () =>
  queryOptions({
    queryKey: inspectionKeys.part('riskEvents'),
    queryFn: ({ signal }) => listRiskEvents({ signal }),
  });

export const getAuditStatsQuery = () =>
  queryOptions({
    queryKey: inspectionKeys.part('auditStats'),
    queryFn: ({ signal }) => getAuditStats({ signal }),
  });
