import { Layers, PieChart } from 'lucide-react';
import type { ReactElement } from 'react';
import { useNavigate } from 'react-router';
import { SectionCard } from '@/components/SectionCard';
import { formatNumber } from '@/components/format';
import { ChangeChip } from './ChangeChip';
import { changeOf } from './change';
import { distribution } from './labels';
import type { DistributionRow, Tone } from './labels';
import type { OverviewFigures } from './overview';

const BAR: Record<Tone, string> = {
  success: 'bg-success',
  accent: 'bg-accent',
  default: 'bg-muted',
  warning: 'bg-warning',
  danger: 'bg-danger',
};

function Rows({
  title,
  rows,
  empty,
}: {
  title: string;
  rows: DistributionRow[];
  empty: string;
}): ReactElement {
  return (
    <div className="flex flex-col gap-2">
      <p className="text-xs font-semibold text-muted">{title}</p>
      {rows.length === 0 ? (
        <p className="text-sm text-muted">{empty}</p>
      ) : (
        <ul className="flex flex-col gap-1" aria-label={title}>
          {rows.map((r) => (
            <li
              key={r.key}
              className="grid grid-cols-[4rem_1fr_3.5rem_3.5rem] items-center gap-2 text-xs"
            >
              <span>{r.label}</span>
              <span
                className="h-2 overflow-hidden rounded-full bg-surface-secondary"
                aria-hidden="true"
              >
                <span
                  className={`block h-full rounded-full ${BAR[r.tone]}`}
                  style={{ width: `${String(r.share)}%` }}
                />
              </span>
              <span className="text-right text-muted">{r.share.toFixed(1)}%</span>
              <span className="text-right font-mono">{formatNumber(r.count)}</span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

export function DistributionCard({ figures }: { figures: OverviewFigures }): ReactElement {
  return (
    <SectionCard title="验真裁决(本期)/ 码状态(截至今日)" icon={<PieChart size={18} />}>
      <div className="grid gap-4 md:grid-cols-2">
        <Rows
          title="验真裁决(本期)"
          rows={distribution(figures.period.byVerdict, ['pass', 'suspect', 'expired', 'fake'])}
          empty="本期暂无验真记录"
        />
        <Rows
          title="码状态(截至今日)"
          rows={distribution(figures.codesByStatus, ['printed', 'assigned', 'active', 'void'])}
          empty="暂无发码"
        />
      </div>
    </SectionCard>
  );
}

export function AggregatesCard({
  figures,
  days,
}: {
  figures: OverviewFigures;
  days: number;
}): ReactElement {
  const navigate = useNavigate();
  const { period: now, previous: before } = figures;
  const flows: { label: string; value: number; previous: number; to?: string }[] = [
    { label: '本期小票', value: now.receipts, previous: before.receipts, to: '/receipts' },
    { label: '本期兑换', value: now.redemptions, previous: before.redemptions },
    {
      label: '本期广告回灌',
      value: now.conversions,
      previous: before.conversions,
      to: '/credentials',
    },
    { label: '本期保修登记', value: now.registrations, previous: before.registrations },
    {
      label: '本期新增分群',
      value: now.newSegments,
      previous: before.newSegments,
      to: '/profiles',
    },
  ];
  return (
    <SectionCard title="各域聚合" icon={<Layers size={18} />}>
      <div className="flex flex-col gap-3">
        <p className="text-xs font-semibold text-muted">本期流量(环比前 {days} 天)</p>
        <div className="grid grid-cols-2 gap-2 md:grid-cols-5">
          {flows.map((f) => {
            const body = (
              <>
                <span className="text-xs text-muted">{f.label}</span>
                <span className="flex items-baseline gap-1">
                  <span className="font-mono text-lg font-bold">{formatNumber(f.value)}</span>
                  <ChangeChip compact change={changeOf(f.value, f.previous)} />
                </span>
              </>
            );
            const frame = 'flex flex-col gap-1 rounded-lg border border-border p-2 text-left';
            return f.to ? (
              <button
                key={f.label}
                type="button"
                className={`${frame} hover:bg-surface-secondary`}
                onClick={() => void navigate(f.to ?? '/')}
              >
                {body}
              </button>
            ) : (
              <div key={f.label} className={frame}>
                {body}
              </div>
            );
          })}
        </div>
        <p className="text-xs font-semibold text-muted">存量快照(截至今日)</p>
        <div className="grid grid-cols-2 gap-2">
          <div className="flex flex-col gap-1 rounded-lg border border-border p-2">
            <span className="text-xs text-muted">活动数</span>
            <span className="font-mono text-lg font-bold">{formatNumber(figures.campaigns)}</span>
          </div>
          <div className="flex flex-col gap-1 rounded-lg border border-border p-2">
            <span className="text-xs text-muted">礼品卡在外余额</span>
            <span className="font-mono text-lg font-bold">
              {formatNumber(figures.giftCardBalance)} 分
            </span>
          </div>
        </div>
      </div>
    </SectionCard>
  );
}
