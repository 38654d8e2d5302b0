// One ECharts instance per box, sized with the box and disposed with it.
import * as echarts from 'echarts/core';
import { useEffect, useRef } from 'react';
import type { RefObject } from 'react';
import { canDraw } from './drawable';

export function useChart(
  onInit?: (chart: echarts.ECharts) => void,
): [RefObject<HTMLDivElement | null>, RefObject<echarts.ECharts | null>] {
  const box = useRef<HTMLDivElement>(null);
  const chart = useRef<echarts.ECharts | null>(null);
  const init = useRef(onInit);
  useEffect(() => {
    const element = box.current;
    if (!element || !canDraw()) return undefined;
    let instance: echarts.ECharts;
    try {
      instance = echarts.init(element, undefined, { renderer: 'canvas' });
    } catch {
      return undefined;
    }
    chart.current = instance;
    init.current?.(instance);
    const observer =
      typeof ResizeObserver === 'undefined'
        ? undefined
        : new ResizeObserver(() => {
            instance.resize();
          });
    observer?.observe(element);
    return () => {
      observer?.disconnect();
      instance.dispose();
      chart.current = null;
    };
  }, []);
  return [box, chart];
}
