// The scan map drawn by ECharts on the bundled outlines. The outline of a
// level loads on first use; until then (or when it cannot load) the box
// stays empty and the side list carries the figures.
import { EffectScatterChart, MapChart } from 'echarts/charts';
import {
  AriaComponent,
  GeoComponent,
  TooltipComponent,
  VisualMapComponent,
} from 'echarts/components';
import * as echarts from 'echarts/core';
import { CanvasRenderer } from 'echarts/renderers';
import { useEffect, useRef, useState } from 'react';
import type { ReactElement } from 'react';
import { formatNumber } from '@/components/format';
import { loadMap } from './registry';
import { useChart } from './useChart';
import { SCALE_COLOURS, mapFor, mapView } from './view';
import type { Bucket, MapArea, MapBubble, MapPlace } from './view';

echarts.use([
  MapChart,
  EffectScatterChart,
  GeoComponent,
  TooltipComponent,
  VisualMapComponent,
  AriaComponent,
  CanvasRenderer,
]);

export interface GeoChartProps {
  place: MapPlace;
  buckets: readonly Bucket[];
  lang: 'zh' | 'en';
  /** A coloured area was clicked: the bucket code to drill into. */
  onPick: (code: string) => void;
  /** What the chart is called for assistive technology. */
  label: string;
}

// Place names come from scanning phones: they are text, never markup.
function tooltip(label: string, count: number): string {
  return `${echarts.format.encodeHTML(label)}<br/>${formatNumber(count)} 次扫码`;
}

interface ItemParams {
  seriesType?: string;
  name?: string;
  data?: unknown;
}

export function GeoChart({ place, buckets, lang, onPick, label }: GeoChartProps): ReactElement {
  const pick = useRef(onPick);
  useEffect(() => {
    pick.current = onPick;
  }, [onPick]);
  const [box, chart] = useChart((instance) => {
    instance.on('click', (params: ItemParams) => {
      const data = params.data as Partial<MapArea> | undefined;
      if (params.seriesType === 'map' && typeof data?.code === 'string') pick.current(data.code);
    });
  });
  const [drawn, setDrawn] = useState<{ map: string; areas: number; bubbles: number } | null>(null);
  const map = mapFor(place);

  useEffect(() => {
    let current = true;
    loadMap(map).then(
      (names) => {
        const instance = chart.current;
        if (!current || !instance) return;
        const view = mapView(place, buckets, names, lang);
        try {
          instance.setOption(
            {
              aria: { enabled: true, label: { description: label } },
              tooltip: {
                trigger: 'item',
                formatter: (p: ItemParams) => {
                  const data = p.data as Partial<MapArea & MapBubble> | undefined;
                  if (data && Array.isArray(data.value))
                    return tooltip(data.name ?? '', data.value[2]);
                  if (data && typeof data.value === 'number')
                    return tooltip(data.label ?? data.name ?? '', data.value);
                  return tooltip(p.name ?? '', 0);
                },
              },
              geo: {
                map: view.map,
                roam: true,
                layoutCenter: ['50%', '50%'],
                layoutSize: '100%',
                itemStyle: { areaColor: '#f4f4f5', borderColor: '#d4d4d8' },
                emphasis: { itemStyle: { areaColor: '#fbcfe8' }, label: { show: false } },
                label: { show: false },
              },
              visualMap: {
                show: view.showScale,
                seriesIndex: 0,
                min: 0,
                max: view.max,
                left: 8,
                bottom: 8,
                itemHeight: 90,
                calculable: false,
                inRange: { color: [...SCALE_COLOURS] },
                text: [formatNumber(view.max), '0'],
              },
              series: [
                { type: 'map', geoIndex: 0, data: view.areas },
                {
                  type: 'effectScatter',
                  coordinateSystem: 'geo',
                  data: view.bubbles,
                  symbolSize: (_: unknown, p: { data?: Partial<MapBubble> }) => p.data?.size ?? 8,
                  rippleEffect: { brushType: 'stroke', scale: 2.5 },
                  itemStyle: { color: '#be185d', opacity: 0.85 },
                },
              ],
            },
            { notMerge: true },
          );
        } catch {
          // Nothing to draw on: the list beside carries the figures.
          return;
        }
        setDrawn({ map: view.map, areas: view.areas.length, bubbles: view.bubbles.length });
      },
      () => {
        if (current) setDrawn(null);
      },
    );
    return () => {
      current = false;
    };
  }, [chart, map, place, buckets, lang, label]);

  return (
    <div
      ref={box}
      role="img"
      aria-label={label}
      data-map={drawn?.map}
      data-areas={drawn?.areas}
      data-bubbles={drawn?.bubbles}
      className="h-80 w-full min-w-0 rounded-lg bg-surface-secondary"
    />
  );
}
