import { TriangleAlert } from 'lucide-react';
import type { ReactElement } from 'react';
import { formatNumber } from '@/components/format';
import { SectionCard } from '@/components/SectionCard';
import { StatTile } from '@/components/StatTile';
import { barHeights, kindLabel } from './rules';
import type { KindCount } from './rules';

export function AnomalyCard({
  alerts,
  counts,
}: {
  alerts: number;
  counts: readonly KindCount[];
}): ReactElement {
  const heights = barHeights(counts);
  return (
    <SectionCard title="渠道异常" icon={<TriangleAlert size={18} />}>
      <div className="flex flex-col gap-4">
        <StatTile
          label="渠道完整性告警"
          value={`${formatNumber(alerts)} 条`}
          tone={alerts > 0 ? 'danger' : 'default'}
        />
        {counts.length === 0 ? (
          <p className="text-sm text-muted">暂无渠道异常</p>
        ) : (
          <ul className="flex h-36 items-end gap-4" aria-label="各类渠道异常">
            {counts.map((c, i) => (
              <li
                key={c.kind}
                className="flex h-full flex-1 flex-col items-center justify-end gap-1"
              >
                <span className="font-mono text-xs">{formatNumber(c.count)}</span>
                <div
                  className="w-full max-w-12 rounded-t bg-danger"
                  style={{ height: `${String(heights[i] ?? 2)}%` }}
                  aria-hidden="true"
                />
                <span className="text-center text-xs">{kindLabel(c.kind)}</span>
              </li>
            ))}
          </ul>
        )}
      </div>
    </SectionCard>
  );
}
