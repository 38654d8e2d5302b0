import { Button, Skeleton } from '@heroui/react';
import { useQuery } from '@tanstack/react-query';
import { Bot } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import { useNavigate } from 'react-router';
import { exportReportCsv } from '@/api/catalogue/reports';
import { errorMessage } from '@/api/errors';
import {
  getInsightsQuery,
  getLivePulseQuery,
  getMatchRateQuery,
  getReportOverviewQuery,
  getReportTrendQuery,
} from '@/api/queries/reports';
import { csvFile } from '@/components/csv';
import { saveFile } from '@/components/download';
import { NoticeBar } from '@/components/NoticeBar';
import { useNotice } from '@/components/notice';
import { PageFrame } from '@/components/PageFrame';
import { StatePanel } from '@/components/StatePanel';
import { KpiTiles } from './KpiTiles';
import { OnboardingStrip } from './OnboardingStrip';
import { PeriodPicker } from './PeriodPicker';
import { ScanMapCard } from './ScanMapCard';
import { InsightsCard, LivePulseCard, MatchRateCard } from './SideCards';
import { AggregatesCard, DistributionCard } from './SummaryCards';
import { TrendCard } from './TrendCard';
import { readOverview } from './overview';
import { periodDays, presetPeriod, previousPeriod } from './period';
import type { Period } from './period';
import { trendView } from './trend';

const LOAD_FAILED = '加载运营总览失败,请稍后重试。';

export function DashboardPage(): ReactElement {
  const navigate = useNavigate();
  const [period, setPeriod] = useState<Period>(() => presetPeriod('30d', new Date()));
  const notice = useNotice();
  const prev = previousPeriod(period);
  const range = { from: period.from, to: period.to };
  const before = { from: prev.from, to: prev.to };
  // Keyed by the period: answers for a period the operator has left are never shown.
  const overview = useQuery(getReportOverviewQuery(range));
  const rate = useQuery(getMatchRateQuery(range));
  const previousRate = useQuery(getMatchRateQuery(before));
  const previousTrend = useQuery(getReportTrendQuery({ metric: 'scans', ...before }));
  const live = useQuery(getLivePulseQuery());
  const insights = useQuery(getInsightsQuery());

  const exportCsv = (kind: 'trend' | 'match-rate'): void => {
    const query =
      kind === 'trend'
        ? { kind, metric: 'scans', from: period.from, to: period.to }
        : { kind, from: period.from, to: period.to };
    exportReportCsv(query).then((text) => {
      saveFile(csvFile(text), `quilora-${kind}.csv`);
    }, notice.fail);
  };

  const report = overview.data ?? null;
  const reportError = overview.isError ? errorMessage(overview.error) || LOAD_FAILED : null;
  const previousScans = Array.isArray(previousTrend.data) ? previousTrend.data : [];
  const days = periodDays(period);
  const figures = report ? readOverview(report) : null;

  return (
    <PageFrame
      title="运营总览"
      description={`跨境一物一码 · 本期 vs 前 ${String(days)} 天 · 各域只读聚合(实时落库)`}
      actions={
        <>
          <PeriodPicker period={period} onChange={setPeriod} />
          <Button size="sm" variant="secondary" onPress={() => void navigate('/agent')}>
            <Bot size={14} aria-hidden="true" />问 AI 助手
          </Button>
        </>
      }
    >
      <NoticeBar notice={notice} />
      <OnboardingStrip />
      {figures === null ? (
        reportError !== null ? (
          <StatePanel
            state="error"
            message={reportError}
            onRetry={() => {
              void overview.refetch();
              void rate.refetch();
              void previousRate.refetch();
              void previousTrend.refetch();
            }}
          />
        ) : (
          <div className="grid grid-cols-1 gap-3 sm:grid-cols-2 xl:grid-cols-4" aria-busy="true">
            {[0, 1, 2, 3].map((i) => (
              <Skeleton key={i} className="h-32 rounded-xl" />
            ))}
          </div>
        )
      ) : (
        <>
          <KpiTiles figures={figures} />
          <div className="grid gap-4 xl:grid-cols-3">
            <div className="flex flex-col gap-4 xl:col-span-2">
              <ScanMapCard period={period} />
              <TrendCard
                view={trendView(figures.series.scans, previousScans)}
                days={days}
                onExport={() => {
                  exportCsv('trend');
                }}
              />
              <DistributionCard figures={figures} />
              <AggregatesCard figures={figures} days={days} />
            </div>
            <div className="flex flex-col gap-4">
              <MatchRateCard
                rate={rate.data ?? null}
                previous={previousRate.data ?? null}
                onExport={() => {
                  exportCsv('match-rate');
                }}
              />
              <LivePulseCard live={live.data ?? null} />
              <InsightsCard insights={insights.data ?? null} />
            </div>
          </div>
        </>
      )}
    </PageFrame>
  );
}
