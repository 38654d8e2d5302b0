import type { CustomDomain } from '@/api/catalogue/integrations';

/** Printed on codes when no brand domain is chosen; a build-time setting. */
export const DEFAULT_SCAN_DOMAIN: string =
  (import.meta.env.VITE_QUILORA_SCAN_DOMAIN as string | undefined)?.trim() || 'q.quilora.example';

export interface DomainChoice {
  hostname: string;
  label: string;
}

/** The platform default first, then every usable brand domain in the backend's order. */
export function scanDomainChoices(
  domains: readonly CustomDomain[],
  fallback: string = DEFAULT_SCAN_DOMAIN,
): DomainChoice[] {
  const out: DomainChoice[] = [{ hostname: fallback, label: `${fallback} · 平台默认` }];
  for (const d of domains) {
    const usable = d.status === 'active' || d.verifiedAt !== undefined;
    if (!usable || out.some((c) => c.hostname === d.hostname)) continue;
    out.push({ hostname: d.hostname, label: `${d.hostname} · 品牌域名` });
  }
  return out;
}
