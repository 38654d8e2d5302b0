// The drawing of the match rate gauge, loaded after the page's first paint.
import { GaugeChart } from 'echarts/charts';
import * as echarts from 'echarts/core';
import { CanvasRenderer } from 'echarts/renderers';
import { useEffect } from 'react';
import type { ReactElement } from 'react';
import { useChart } from './map/useChart';

echarts.use([GaugeChart, CanvasRenderer]);

export function RateGaugeDrawing({ percent }: { percent: number }): ReactElement {
  const [box, chart] = useChart();

  useEffect(() => {
    try {
      chart.current?.setOption({
        series: [
          {
            type: 'gauge',
            min: 0,
            max: 100,
            startAngle: 210,
            endAngle: -30,
            radius: '95%',
            progress: { show: true, width: 12, itemStyle: { color: '#be185d' } },
            axisLine: { lineStyle: { width: 12, color: [[1, '#f4f4f5']] } },
            axisTick: { show: false },
            splitLine: { show: false },
            axisLabel: { show: false },
            pointer: { show: false },
            anchor: { show: false },
            title: { show: false },
            detail: {
              valueAnimation: true,
              offsetCenter: [0, '10%'],
              fontSize: 22,
              fontWeight: 'bold',
              formatter: (v: number) => `${v.toFixed(1)}%`,
            },
            data: [{ value: Math.min(Math.max(percent, 0), 100) }],
          },
        ],
      });
    } catch {
      // Nothing to draw on: the meter still states the figure.
    }
  }, [chart, percent]);

  return <div ref={box} aria-hidden="true" className="h-full w-full" />;
}
