import { isObject, listOf, num, str, text, type Json } from './decode';
import { adminQuery } from './query';
import { decodeError, isUnavailable, EnterpriseAdminApiError, type AdminApi } from './request';
import { readText } from '../client';

// The audit log: one page of entries, and the export file.

export interface AuditEntry {
  id: string;
  source: string;
  occurredAt: string | null;
  actorEmail: string | null;
  actorUserId: string | null;
  action: string;
  resourceType: string | null;
  resourceId: string | null;
  ipAddress: string | null;
  before: Json | null;
  after: Json | null;
}

export function decodeEntry(e: Json): AuditEntry {
  const opt = (key: string): string | null => {
    const v = str(e[key]);
    return v === undefined || v === '' ? null : v;
  };
  return {
    id: text(e['id']),
    source: text(e['source'], 'enterprise'),
    occurredAt: opt('occurredAt'),
    actorEmail: opt('actorEmail'),
    actorUserId: opt('actorUserId'),
    action: text(e['action']),
    resourceType: opt('resourceType'),
    resourceId: opt('resourceId'),
    ipAddress: opt('ipAddress'),
    before: isObject(e['before']) ? e['before'] : null,
    after: isObject(e['after']) ? e['after'] : null,
  };
}

export type AuditPage =
  { available: true; entries: AuditEntry[]; total: number } | { available: false };

/** One page; `query` is the page's query text (filters, limit, offset). */
export const auditQuery = (api: AdminApi, query: string) =>
  adminQuery('audit-log', api, [query], async (a, signal): Promise<AuditPage> => {
    try {
      const answer = await a.get(`/audit-logs/unified?${query}`, { signal });
      const entries = listOf(answer).map(decodeEntry);
      const total = isObject(answer) ? (num(answer['total']) ?? entries.length) : entries.length;
      return { available: true, entries, total };
    } catch (e) {
      if (isUnavailable(e)) return { available: false };
      throw e;
    }
  });

/** The export file and the name the backend gives it; a failure has the code "EXPORT_FAILED". */
export async function fetchAuditExport(
  api: AdminApi,
  query: string,
): Promise<{ blob: Blob; disposition: string | null }> {
  const response = await api.fetch(`/audit-logs/export?${query}`, { method: 'GET' });
  if (!response.ok) {
    const e = decodeError(response.status, response.statusText, await readText(response));
    throw new EnterpriseAdminApiError(response.status, 'EXPORT_FAILED', e.message);
  }
  return { blob: await response.blob(), disposition: response.headers.get('Content-Disposition') };
}
