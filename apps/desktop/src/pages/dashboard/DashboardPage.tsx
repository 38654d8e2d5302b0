import { Button, Skeleton } from '@heroui/react';
import { Bot } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import type { ReactElement } from 'react';
import { useNavigate } from 'react-router';
import {
  exportReportCsv,
  getInsights,
  getLivePulse,
  getMatchRate,
  getReportOverview,
  getReportTrend,
} from '@/api/catalogue/reports';
import type {
  DayCount,
  Insights,
  LivePulse,
  MatchRate,
  ReportOverview,
} from '@/api/catalogue/reports';
import { csvFile } from '@/components/csv';
import { saveFile } from '@/components/download';
import { NoticeBar } from '@/components/NoticeBar';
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

function message(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

export function DashboardPage(): ReactElement {
  const navigate = useNavigate();
  const [period, setPeriod] = useState<Period>(() => presetPeriod('30d', new Date()));
  const [report, setReport] = useState<ReportOverview | null>(null);
  const [reportError, setReportError] = useState<string | null>(null);
  const [rate, setRate] = useState<MatchRate | null>(null);
  const [previousRate, setPreviousRate] = useState<MatchRate | null>(null);
  const [previousTrend, setPreviousTrend] = useState<DayCount[]>([]);
  const [live, setLive] = useState<LivePulse | null>(null);
  const [insights, setInsights] = useState<Insights | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [reload, setReload] = useState(0);
  const generation = useRef(0);

  useEffect(() => {
    const abort = new AbortController();
    const options = { signal: abort.signal };
    getLivePulse(options).then(setLive, () => undefined);
    getInsights(options).then(setInsights, () => undefined);
    return () => {
      abort.abort();
    };
  }, []);

  useEffect(() => {
    // Answers for a period the operator has since left are dropped.
    const mine = ++generation.current;
    const current = (): boolean => generation.current === mine;
    const abort = new AbortController();
    const options = { signal: abort.signal };
    const prev = previousPeriod(period);
    const range = { from: period.from, to: period.to };
    const before = { from: prev.from, to: prev.to };
    getReportOverview(range, options).then(
      (r) => {
        if (!current()) return;
        setReport(r);
        setReportError(null);
      },
      (e: unknown) => {
        if (!current() || abort.signal.aborted) return;
        setReport(null);
        setReportError(message(e) || LOAD_FAILED);
      },
    );
    getMatchRate(range, options).then(
      (r) => {
        if (current()) setRate(r);
      },
      () => undefined,
    );
    getMatchRate(before, options).then(
      (r) => {
        if (current()) setPreviousRate(r);
      },
      () => undefined,
    );
    getReportTrend({ metric: 'scans', ...before }, options).then(
      (r) => {
        if (current()) setPreviousTrend(Array.isArray(r) ? r : []);
      },
      () => undefined,
    );
    return () => {
      abort.abort();
    };
  }, [period, reload]);

  const exportCsv = useCallback(
    (kind: 'trend' | 'match-rate') => {
      const query =
        kind === 'trend'
          ? { kind, metric: 'scans', from: period.from, to: period.to }
          : { kind, from: period.from, to: period.to };
      exportReportCsv(query).then(
        (text) => {
          saveFile(csvFile(text), `quilora-${kind}.csv`);
        },
        (e: unknown) => {
          setNotice(message(e));
        },
      );
    },
    [period],
  );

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
      <NoticeBar
        error={notice}
        onClose={() => {
          setNotice(null);
        }}
      />
      <OnboardingStrip />
      {figures === null ? (
        reportError !== null ? (
          <StatePanel
            state="error"
            message={reportError}
            onRetry={() => {
              setReportError(null);
              setReload((n) => n + 1);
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
                view={trendView(figures.series.scans, previousTrend)}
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
                rate={rate}
                previous={previousRate}
                onExport={() => {
                  exportCsv('match-rate');
                }}
              />
              <LivePulseCard live={live} />
              <InsightsCard insights={insights} />
            </div>
          </div>
        </>
      )}
    </PageFrame>
  );
}
