import { callRaw, type CallOptions } from './request';

export interface AdUnit {
  id: string;
  name: string;
  network: string;
  adFormat: string;
  enabled: boolean;
}

function text(value: unknown): string | undefined {
  if (value === undefined || value === null) return undefined;
  return typeof value === 'string' ? value : JSON.stringify(value);
}

function toAdUnit(entry: unknown): AdUnit {
  const raw = (typeof entry === 'object' && entry !== null ? entry : {}) as Record<string, unknown>;
  const id = text(raw.id) ?? '';
  return {
    id,
    name: text(raw.name) ?? id,
    network: text(raw.network) ?? '',
    adFormat: text(raw.adFormat ?? raw.ad_format) ?? '',
    enabled: Boolean(raw.enabled),
  };
}

/** The brand's ad units, each read into the same shape whichever field names the backend used. */
export async function listAdUnits(options?: CallOptions): Promise<AdUnit[]> {
  const response = await callRaw('GET', '/monetization/ad-units', { options });
  const answer: unknown = await response.json();
  return Array.isArray(answer) ? answer.map(toAdUnit) : [];
}
