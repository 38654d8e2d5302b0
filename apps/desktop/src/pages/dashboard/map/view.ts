// What the scan map draws at a level: which outline, the coloured areas, the
// bubbles at city level and the colour scale.
import type { GeoBuckets, GeoLevel } from '@/api/catalogue/reports';
import { countryName } from '../labels';
import { matchRegion, regionMap, worldName } from './names';
import type { MapName } from './registry';

export type Bucket = GeoBuckets['buckets'][number];

export const SCALE_COLOURS = ['#fce7f3', '#f9a8d4', '#ec4899', '#be185d'] as const;

export interface MapArea {
  /** The outline's own name of the area. */
  name: string;
  /** What the tooltip calls it. */
  label: string;
  value: number;
  code: string;
}

export interface MapBubble {
  name: string;
  /** Longitude, latitude, count. */
  value: [number, number, number];
  size: number;
  code: string;
}

export interface MapView {
  map: MapName;
  areas: MapArea[];
  bubbles: MapBubble[];
  /** The top of the colour scale: the largest count, at least 1. */
  max: number;
  showScale: boolean;
}

export interface MapPlace {
  level: GeoLevel;
  country?: string;
}

/** The outline a level is drawn on: the world, or the USA's and China's own maps. */
export function mapFor(place: MapPlace): MapName {
  if (place.level === 'country') return 'world';
  return regionMap(place.country) ?? 'world';
}

export function bubbleSize(count: number, max: number): number {
  return 8 + (count / Math.max(1, max)) * 28;
}

export function mapView(
  place: MapPlace,
  buckets: readonly Bucket[],
  mapNames: readonly string[],
  lang: 'zh' | 'en',
): MapView {
  const map = mapFor(place);
  const max = Math.max(1, ...buckets.map((b) => b.count));
  const view: MapView = { map, areas: [], bubbles: [], max, showScale: place.level !== 'city' };
  if (place.level === 'country') {
    for (const b of buckets) {
      const name = worldName(b.code);
      if (name !== undefined && (mapNames.length === 0 || mapNames.includes(name))) {
        view.areas.push({ name, label: countryName(b.code, lang), value: b.count, code: b.code });
      }
    }
  } else if (place.level === 'region') {
    // Other countries' regions have no outline here: the list still names them.
    if (map !== 'world') {
      for (const b of buckets) {
        const name = matchRegion(b.name, mapNames);
        if (name !== undefined)
          view.areas.push({ name, label: b.name, value: b.count, code: b.code });
      }
    }
  } else {
    for (const b of buckets) {
      if (typeof b.lat === 'number' && typeof b.lon === 'number') {
        view.bubbles.push({
          name: b.name,
          value: [b.lon, b.lat, b.count],
          size: bubbleSize(b.count, max),
          code: b.code,
        });
      }
    }
  }
  return view;
}
