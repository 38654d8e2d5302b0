import { mutationOptions, queryOptions, type QueryClient } from '@tanstack/react-query';
import {
  authorizeChannel,
  disposeRiskEvent,
  getAuditStats,
  listAnomalies,
  listRiskEvents,
  type AuthorizeTarget,
  type ChannelAuthorization,
  type Disposition,
} from '../catalogue/inspection';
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

/** The channel anomalies of one kind, or of every kind without one. */
export const listAnomaliesQuery = (kind?: string) =>
  queryOptions({
    queryKey: inspectionKeys.list({ kind: kind ?? null }),
    queryFn: ({ signal }) => listAnomalies(kind, { signal }),
  });

export const disposeRiskEventMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: ({
      eventId,
      action,
      reason,
    }: {
      eventId: string;
      action: Disposition;
      reason?: string;
    }) => disposeRiskEvent(eventId, { action, ...(reason === undefined ? {} : { reason }) }),
    onSuccess: () => client.invalidateQueries({ queryKey: inspectionKeys.part('riskEvents') }),
  });

/** Writes channel and region onto codes; what is shown already stays as it is. */
export const authorizeChannelMutation = () =>
  mutationOptions({
    mutationFn: ({
      target,
      authorization,
    }: {
      target: AuthorizeTarget;
      authorization: ChannelAuthorization;
    }) => authorizeChannel(target, authorization),
  });
