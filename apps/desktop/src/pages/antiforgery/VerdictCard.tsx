import { Chip } from '@heroui/react';
import { ShieldCheck } from 'lucide-react';
import type { ReactElement } from 'react';
import { formatNumber } from '@/components/format';
import { SectionCard } from '@/components/SectionCard';
import { VERDICTS, verdictRows } from './rules';

function Dot({ colour }: { colour: string }): ReactElement {
  return (
    <span
      aria-hidden="true"
      className="inline-block h-2 w-2 rounded-full"
      style={{ backgroundColor: colour }}
    />
  );
}

export function VerdictCard({ byVerdict }: { byVerdict: Record<string, unknown> }): ReactElement {
  const rows = verdictRows(byVerdict);
  return (
    <SectionCard title="验真结果分布" icon={<ShieldCheck size={18} />}>
      {rows.length === 0 ? (
        <div className="flex flex-col gap-2 text-sm">
          <p>暂无验真记录。消费者扫码验真后,四态分布将在此实时呈现:</p>
          <div className="flex flex-wrap gap-2">
            {VERDICTS.map((v) => (
              <Chip key={v.key} size="sm" color={v.tone}>
                <Dot colour={v.dot} /> {v.label}
              </Chip>
            ))}
          </div>
        </div>
      ) : (
        <ul className="flex flex-col gap-2" aria-label="验真结果分布">
          {rows.map((r) => (
            <li key={r.key} className="flex items-center gap-3 text-sm">
              <Chip size="sm" color={r.tone} className="w-20 shrink-0">
                <Dot colour={r.dot} /> {r.label}
              </Chip>
              <div
                role="meter"
                aria-label={`${r.label} 占比 ${String(r.share)}%`}
                aria-valuemin={0}
                aria-valuemax={100}
                aria-valuenow={r.share}
                className="h-2 flex-1 overflow-hidden rounded-full bg-surface-secondary"
              >
                <div
                  className="h-full rounded-full"
                  style={{ width: `${String(r.share)}%`, backgroundColor: r.dot }}
                />
              </div>
              <span className="w-28 shrink-0 text-right font-mono text-xs">
                {formatNumber(r.count)} · {r.share}%
              </span>
            </li>
          ))}
        </ul>
      )}
    </SectionCard>
  );
}
