import { act, call, defined, nonBlank, path, type CallOptions, type JsonObject } from './request';

export type Disposition = 'confirm' | 'whitelist' | 'blacklist' | 'escalate';

export interface RiskEvent {
  id: string;
  subjectType: string;
  subjectId?: string;
  /** 0 to 100. */
  score: number;
  tier: string;
  action: string;
  reasons: string[];
  signals: JsonObject;
  /** Absent until disposed. */
  disposition?: string;
  disposedBy?: string;
  disposedAt?: string | number;
  disposedReason?: string;
  ts?: string | number;
  [field: string]: unknown;
}

/** Which codes an authorisation covers: a whole batch or listed tokens. */
export type AuthorizeTarget = { batchId: string } | { tokens: string[] };

export interface ChannelAuthorization {
  authorizedChannel?: string;
  authorizedRegion?: string;
}

export interface Anomaly {
  id?: string;
  token: string;
  kind: string;
  detail: JsonObject;
  ts: string | number;
  [field: string]: unknown;
}

export function listRiskEvents(options?: CallOptions): Promise<RiskEvent[]> {
  return call('GET', '/quilora/risk/events', { options });
}

export function disposeRiskEvent(
  eventId: string,
  disposal: { action: Disposition; reason?: string },
  options?: CallOptions,
): Promise<void> {
  const body = defined({ action: disposal.action, reason: nonBlank(disposal.reason) });
  return act('POST', path`/quilora/risk/events/${eventId}/dispose`, { body, options });
}

/** Records the channel and region the codes may be sold in; answers how many codes were written. */
export function authorizeChannel(
  target: AuthorizeTarget,
  authorization: ChannelAuthorization,
  options?: CallOptions,
): Promise<{ updated: number }> {
  const subject = 'batchId' in target ? { batchId: target.batchId } : { tokens: target.tokens };
  const body = defined({
    ...subject,
    authorizedChannel: nonBlank(authorization.authorizedChannel),
    authorizedRegion: nonBlank(authorization.authorizedRegion),
  });
  return call('POST', '/quilora/audit-panel/authorize', { body, options });
}

export function listAnomalies(kind?: string, options?: CallOptions): Promise<Anomaly[]> {
  return call('GET', '/quilora/audit-panel/anomalies', { query: { kind }, options });
}

/** How many channel anomalies there are of each kind. */
export interface AnomalyStat {
  kind: string;
  count: number;
}

export function getAuditStats(options?: CallOptions): Promise<AnomalyStat[]> {
  return call('GET', '/quilora/audit-panel/stats', { options });
}
