import { Chip, Spinner } from '@heroui/react';
import { useQuery } from '@tanstack/react-query';
import { Activity } from 'lucide-react';
import type { ReactElement } from 'react';
import { listCodeBatchesQuery } from '@/api/queries/codes';
import { lifecycleLook } from '@/components/codes';
import { SectionCard } from '@/components/SectionCard';

const SHOWN = 8;

/** The batches with codes, most activated first; read only. */
export function ActivationOverview(): ReactElement {
  const batches = useQuery(listCodeBatchesQuery());
  const shown = (batches.data ?? [])
    .filter((b) => b.count > 0)
    .sort((a, b) => (b.activatedRate || 0) - (a.activatedRate || 0))
    .slice(0, SHOWN);
  const color = lifecycleLook('active').color;
  return (
    <SectionCard
      title="激活概览"
      icon={<Activity size={18} />}
      actions={<span className="text-xs text-muted">消费者首次扫码即激活 · 只读监控</span>}
    >
      {batches.isPending ? (
        <Spinner size="sm" aria-label="加载批次" />
      ) : shown.length === 0 ? (
        <p className="text-sm text-muted">还没有发码批次。</p>
      ) : (
        <ul className="flex flex-col gap-2">
          {shown.map((b) => {
            const pct = Math.round((b.activatedRate || 0) * 100);
            return (
              <li key={b.batchId} className="grid grid-cols-[auto_1fr_auto] items-center gap-2">
                <Chip size="sm" variant="secondary">
                  {b.segmentPrefix}
                </Chip>
                <div className="flex min-w-0 flex-col gap-1">
                  <span className="truncate text-sm">{b.label ?? b.batchId}</span>
                  <div className="h-1.5 rounded-full bg-surface-secondary" aria-hidden="true">
                    <div
                      className="h-1.5 rounded-full"
                      style={{ width: `${String(pct)}%`, backgroundColor: color }}
                    />
                  </div>
                </div>
                <span className="font-mono text-xs">{pct}%</span>
              </li>
            );
          })}
        </ul>
      )}
    </SectionCard>
  );
}
