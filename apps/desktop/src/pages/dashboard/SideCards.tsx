import { Button, Chip } from '@heroui/react';
import { Activity, Download, Gauge, Sparkles } from 'lucide-react';
import type { ReactElement } from 'react';
import { Link } from 'react-router';
import type { Insights, LivePulse, MatchRate } from '@/api/catalogue/reports';
import { codePath } from '@/components/codes';
import { SectionCard } from '@/components/SectionCard';
import { StatTile } from '@/components/StatTile';
import { formatDateTime, formatNumber } from '@/components/format';
import { ChangeChip } from './ChangeChip';
import { changeOf } from './change';
import { RateGauge } from './RateGauge';
import { channelLabel, sumCounts } from './labels';

function percent(rate: number): number {
  return Math.round(rate * 1000) / 10;
}

export function MatchRateCard({
  rate,
  previous,
  onExport,
}: {
  rate: MatchRate | null;
  previous: MatchRate | null;
  onExport: () => void;
}): ReactElement {
  const now = rate ? percent(rate.matchRate) : 0;
  return (
    <SectionCard
      title="回灌匹配率"
      icon={<Gauge size={18} />}
      actions={
        <Button size="sm" variant="secondary" onPress={onExport}>
          <Download size={14} aria-hidden="true" />
          导出匹配率 CSV
        </Button>
      }
    >
      <div className="flex flex-col gap-2">
        <RateGauge percent={now} label="回灌匹配率" />
        <p className="flex items-baseline justify-center gap-2">
          {previous && rate && (
            <ChangeChip change={changeOf(now, percent(previous.matchRate), { absolute: true })} />
          )}
        </p>
        <p className="text-xs text-muted">
          {formatNumber(rate?.matched ?? 0)}/{formatNumber(rate?.sent ?? 0)} 已匹配
        </p>
      </div>
    </SectionCard>
  );
}

export function LivePulseCard({ live }: { live: LivePulse | null }): ReactElement {
  const recent = (live?.recentScans ?? []).slice(0, 12);
  return (
    <SectionCard
      title="实时脉冲"
      icon={<Activity size={18} />}
      actions={
        <Chip size="sm" color="success">
          实时 · 不随筛选
        </Chip>
      }
    >
      <div className="flex flex-col gap-3">
        <div className="grid grid-cols-2 gap-2">
          <StatTile
            label="近 1 小时事件"
            value={live ? formatNumber(sumCounts(live.last1h)) : '—'}
          />
          <StatTile
            label="近 24 小时事件"
            value={live ? formatNumber(sumCounts(live.last24h)) : '—'}
          />
        </div>
        <p className="text-xs font-semibold text-muted">最近扫码</p>
        {recent.length === 0 ? (
          <div className="text-sm">
            <p>暂无扫码</p>
            <p className="text-xs text-muted">有人扫码后会实时出现在这里。</p>
          </div>
        ) : (
          <ul className="flex flex-col gap-1" aria-label="最近扫码">
            {recent.map((s, i) => (
              <li
                key={`${s.token}-${String(i)}`}
                className="flex items-center justify-between gap-2 text-xs"
              >
                <Link to={codePath(s.token)} className="font-mono hover:text-accent">
                  {s.token}
                </Link>
                <span className="text-muted">{channelLabel(s.channel)}</span>
                <span className="text-muted">{formatDateTime(s.ts)}</span>
              </li>
            ))}
          </ul>
        )}
      </div>
    </SectionCard>
  );
}

const INSIGHT_LINKS: Record<string, { label: string; to: string }> = {
  new_profiles: { label: '看画像', to: '/profiles' },
  match_rate: { label: '配置回灌', to: '/credentials' },
  top_channel: { label: '看小票', to: '/receipts' },
};

export function InsightsCard({ insights }: { insights: Insights | null }): ReactElement {
  const list = insights?.insights ?? [];
  return (
    <SectionCard title="AI 洞察" icon={<Sparkles size={18} />}>
      {list.length === 0 ? (
        <div className="text-sm">
          <p>暂无洞察</p>
          <p className="text-xs text-muted">数据累积后自动生成确定性洞察(免 LLM)。</p>
        </div>
      ) : (
        <ul className="flex flex-col gap-2" aria-label="AI 洞察">
          {list.map((item, i) => {
            const link = INSIGHT_LINKS[item.kind];
            return (
              <li key={`${item.kind}-${String(i)}`} className="text-sm">
                · {item.text}
                {link && (
                  <Link to={link.to} className="ml-2 text-accent hover:underline">
                    {link.label}
                  </Link>
                )}
              </li>
            );
          })}
        </ul>
      )}
    </SectionCard>
  );
}
