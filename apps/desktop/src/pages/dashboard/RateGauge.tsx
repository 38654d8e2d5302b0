// The match rate as a gauge drawn by ECharts; the meter role carries the
// figure for assistive technology and for whatever cannot draw, from the
// first paint on (the drawing and its chart library load after it).
import { Suspense, lazy } from 'react';
import type { ReactElement } from 'react';

const RateGaugeDrawing = lazy(async () => ({
  default: (await import('./RateGaugeDrawing')).RateGaugeDrawing,
}));

export function RateGauge({ percent, label }: { percent: number; label: string }): ReactElement {
  return (
    <div
      role="meter"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={percent}
      aria-valuetext={`${String(percent)}%`}
      className="h-36 w-full"
    >
      <Suspense fallback={null}>
        <RateGaugeDrawing percent={percent} />
      </Suspense>
    </div>
  );
}
