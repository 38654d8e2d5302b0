// The drill-down of the scan map: country, then region, then city.
import type { GeoLevel } from '@/api/catalogue/reports';

export interface GeoPlace {
  level: GeoLevel;
  country?: { code: string; name: string };
  region?: { code: string; name: string };
}

export const WORLD: GeoPlace = { level: 'country' };

export const LEVEL_HINT: Record<GeoLevel, string> = {
  country: '点击国家下钻到省/州',
  region: '点击省/州下钻到城市',
  city: '城市级(气泡=扫码量)',
};

export const LEVEL_LIST: Record<GeoLevel, string> = {
  country: 'Top 国家',
  region: 'Top 省/州',
  city: 'Top 城市',
};

/** The place one level down from `at` into the bucket; none at city level. */
export function drill(at: GeoPlace, bucket: { code: string; name: string }): GeoPlace | null {
  if (at.level === 'country') return { level: 'region', country: bucket };
  if (at.level === 'region' && at.country) {
    return { level: 'city', country: at.country, region: bucket };
  }
  return null;
}

/** The breadcrumb: every level from the world down to `at`. */
export function trail(at: GeoPlace): GeoPlace[] {
  const out: GeoPlace[] = [WORLD];
  if (at.country) out.push({ level: 'region', country: at.country });
  if (at.region && at.country) out.push({ level: 'city', country: at.country, region: at.region });
  return out;
}
