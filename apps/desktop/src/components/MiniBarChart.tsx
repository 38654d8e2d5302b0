import type { ReactElement } from 'react';

export interface BarPoint {
  label: string;
  value: number;
}

export interface MiniBarChartProps {
  data: readonly BarPoint[];
  color?: string;
  height?: number;
  showLabels?: boolean;
  emptyHint?: string;
  /** Accessible name of the chart. */
  label?: string;
}

/** Height share and opacity of one bar against the largest value. */
export function barShape(value: number, max: number): { heightPct: number; opacity: number } {
  const top = Math.max(max, 1);
  const share = Math.min(Math.max(value / top, 0), 1);
  return { heightPct: Math.max(share * 100, 2), opacity: 0.55 + 0.45 * share };
}

export function MiniBarChart({
  data,
  color = '#db2777',
  height = 64,
  showLabels = false,
  emptyHint,
  label,
}: MiniBarChartProps): ReactElement {
  if (data.length === 0) {
    return <p className="text-sm text-muted">{emptyHint ?? '暂无数据'}</p>;
  }
  const max = Math.max(...data.map((p) => p.value));
  // Screen readers get the figures themselves when the page gives no name.
  const name = label ?? data.map((p) => `${p.label}: ${p.value}`).join(', ');
  return (
    <figure className="m-0 flex flex-col gap-1" aria-label={name} role="img">
      <div className="flex items-end gap-1" style={{ height }}>
        {data.map((p, i) => {
          const { heightPct, opacity } = barShape(p.value, max);
          return (
            <div
              key={`${p.label}-${i}`}
              className="flex-1 rounded-t-sm"
              style={{ height: `${heightPct}%`, opacity, backgroundColor: color }}
              title={`${p.label}: ${p.value}`}
              data-testid="mini-bar"
            />
          );
        })}
      </div>
      {showLabels && (
        <div className="flex gap-1" aria-hidden="true">
          {data.map((p, i) => (
            <span
              key={`${p.label}-${i}`}
              className="flex-1 truncate text-center text-[10px] text-muted"
            >
              {p.label}
            </span>
          ))}
        </div>
      )}
    </figure>
  );
}
