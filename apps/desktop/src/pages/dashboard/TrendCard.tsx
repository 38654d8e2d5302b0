import { Button } from '@heroui/react';
import { Download, TrendingUp } from 'lucide-react';
import type { ReactElement } from 'react';
import { barShape } from '@/components/MiniBarChart';
import { SectionCard } from '@/components/SectionCard';
import { formatNumber } from '@/components/format';
import { monthDay } from './trend';
import type { TrendView } from './trend';

const HEIGHT = 140;
// At most this many day labels under the bars, each whole and centred on its bar.
const MAX_LABELS = 8;

function labelStep(points: number): number {
  return Math.max(1, Math.ceil(points / MAX_LABELS));
}

export function TrendCard({
  view,
  days,
  onExport,
}: {
  view: TrendView;
  days: number;
  onExport: () => void;
}): ReactElement {
  const { current, previous, max, peak } = view;
  const line =
    previous.length > 1
      ? previous
          .map((p, i) => {
            const x = ((i + 0.5) / previous.length) * 100;
            const y = 100 - Math.min(p.count / max, 1) * 100;
            return `${x.toFixed(2)},${y.toFixed(2)}`;
          })
          .join(' ')
      : null;
  return (
    <SectionCard
      title={`扫码趋势(本期 ${String(days)} 天)`}
      icon={<TrendingUp size={18} />}
      actions={
        <Button size="sm" variant="secondary" onPress={onExport}>
          <Download size={14} aria-hidden="true" />
          导出趋势 CSV
        </Button>
      }
    >
      {current.length === 0 ? (
        <p className="text-sm text-muted">本期暂无趋势数据</p>
      ) : (
        <div className="flex flex-col gap-2">
          <p className="flex flex-wrap items-baseline gap-2 text-sm" data-testid="trend-summary">
            <span className="text-muted">{view.caption}</span>
            <span className="font-semibold">本期 {formatNumber(view.total)}</span>
            {view.previousTotal > 0 && view.changePct !== null && (
              <span className={view.changePct >= 0 ? 'text-success' : 'text-danger'}>
                {view.changePct >= 0 ? '↑' : '↓'}
                {Math.abs(view.changePct)}% vs 上期 {formatNumber(view.previousTotal)}
              </span>
            )}
            {peak && (
              <span className="text-muted">
                · 峰值 {formatNumber(peak.count)} · {monthDay(peak.day)}
              </span>
            )}
          </p>
          <div className="relative" style={{ height: HEIGHT }}>
            <div
              className="flex h-full items-end gap-0.5"
              role="img"
              aria-label={current.map((p) => `${p.day} · ${String(p.count)} 次扫码`).join(', ')}
            >
              {current.map((p) => {
                const { heightPct, opacity } = barShape(p.count, max);
                return (
                  <div
                    key={p.day}
                    className="flex-1 rounded-t-sm"
                    style={{ height: `${heightPct}%`, opacity, backgroundColor: '#db2777' }}
                    title={`${p.day} · ${String(p.count)} 次扫码`}
                    data-testid="trend-bar"
                  />
                );
              })}
            </div>
            {line !== null && (
              <svg
                className="pointer-events-none absolute inset-0 h-full w-full"
                viewBox="0 0 100 100"
                preserveAspectRatio="none"
                aria-hidden="true"
              >
                <polyline
                  points={line}
                  fill="none"
                  stroke="#64748b"
                  strokeWidth={1.5}
                  strokeDasharray="4 3"
                  vectorEffect="non-scaling-stroke"
                />
              </svg>
            )}
          </div>
          <div className="relative h-4" aria-hidden="true" data-testid="trend-labels">
            {current.map((p, i) =>
              i % labelStep(current.length) === 0 ? (
                <span
                  key={p.day}
                  className="absolute top-0 -translate-x-1/2 text-[10px] whitespace-nowrap text-muted"
                  style={{ left: `${(((i + 0.5) / current.length) * 100).toFixed(2)}%` }}
                >
                  {monthDay(p.day)}
                </span>
              ) : null,
            )}
          </div>
        </div>
      )}
    </SectionCard>
  );
}
