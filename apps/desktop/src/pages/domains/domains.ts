import type { CustomDomain } from '@/api/catalogue/integrations';
import { lookupStatus, type StatusMeta } from '@/components/status';

export const POLL_MS = 8000;
export const EXAMPLE_HOST = 'scan.yourbrand.com';
export const VERIFY_HOST = '_quilora-verify';

const DOMAIN: Readonly<Record<string, StatusMeta>> = {
  pending: { label: '待验证', color: 'default' },
  verifying: { label: '验证中', color: 'warning' },
  active: { label: '已生效', color: 'success' },
  error: { label: '异常', color: 'danger' },
};

const TLS: Readonly<Record<string, StatusMeta>> = {
  pending: { label: '待签发', color: 'warning' },
  verifying: { label: '签发中', color: 'warning' },
  active: { label: '已签发', color: 'success' },
  error: { label: '异常', color: 'danger' },
};

export function domainStatus(status: string): StatusMeta {
  return lookupStatus(DOMAIN, status, 'default');
}

export function tlsStatus(status: string | undefined): StatusMeta {
  return lookupStatus(TLS, status ?? '', 'default');
}

export function tlsInProgress(d: Pick<CustomDomain, 'tlsStatus'>): boolean {
  return d.tlsStatus === 'pending' || d.tlsStatus === 'verifying';
}

/** A domain still moving: its DNS check or its certificate. */
export function settling(d: CustomDomain): boolean {
  return d.status === 'pending' || d.status === 'verifying' || tlsInProgress(d);
}

/** The page reloads every 8 s while any domain is settling, and not otherwise. */
export function pollInterval(list: readonly CustomDomain[] | undefined): number | false {
  return list?.some(settling) ? POLL_MS : false;
}

/** Domains that still need DNS records: not active, with a target or a token. */
export function needsRecords(list: readonly CustomDomain[]): CustomDomain[] {
  return list.filter(
    (d) => d.status !== 'active' && (Boolean(d.cnameTarget) || Boolean(d.verifyToken)),
  );
}

export interface DnsRecord {
  type: 'CNAME' | 'TXT';
  host: string;
  value: string;
}

export function dnsRecords(d: CustomDomain): DnsRecord[] {
  const out: DnsRecord[] = [];
  if (d.cnameTarget) out.push({ type: 'CNAME', host: d.hostname, value: d.cnameTarget });
  if (d.verifyToken) out.push({ type: 'TXT', host: VERIFY_HOST, value: d.verifyToken });
  return out;
}

/** The wait note shows while the DNS check or the certificate is under way. */
export function waiting(d: CustomDomain): boolean {
  return d.status === 'verifying' || tlsInProgress(d);
}
