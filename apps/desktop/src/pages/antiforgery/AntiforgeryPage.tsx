import { Chip } from '@heroui/react';
import { keepPreviousData, useQuery } from '@tanstack/react-query';
import { useState } from 'react';
import type { ReactElement } from 'react';
import type { Anomaly } from '@/api/catalogue/inspection';
import { errorMessage } from '@/api/errors';
import {
  getAuditStatsQuery,
  listAnomaliesQuery,
  listRiskEventsQuery,
} from '@/api/queries/inspection';
import { getReportOverviewQuery } from '@/api/queries/reports';
import { NoticeBar } from '@/components/NoticeBar';
import { PageFrame } from '@/components/PageFrame';
import { StatePanel } from '@/components/StatePanel';
import { AnomalyCard } from './AnomalyCard';
import { AnomalyListCard } from './AnomalyListCard';
import { AuthorizeCard } from './AuthorizeCard';
import { DetailDialog } from './DetailDialog';
import type { Detail } from './DetailDialog';
import { RiskEventsCard } from './RiskEventsCard';
import { kindCounts, overviewFigures } from './rules';
import { VerdictCard } from './VerdictCard';

export function AntiforgeryPage(): ReactElement {
  const [kind, setKind] = useState<string | undefined>(undefined);
  const [detail, setDetail] = useState<Detail | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [dismissed, setDismissed] = useState<unknown>(null);

  const events = useQuery(listRiskEventsQuery());
  const overview = useQuery(getReportOverviewQuery());
  const stats = useQuery(getAuditStatsQuery());
  // The list follows the chosen kind: the key holds the kind, so only the
  // answer for the current chip is ever shown.
  const anomalies = useQuery({ ...listAnomaliesQuery(kind), placeholderData: keepPreviousData });

  // The four first answers are shown together, or none of them.
  const [opened, setOpened] = useState(false);
  const all = [events, overview, stats, anomalies];
  if (!opened && all.every((q) => q.isSuccess)) setOpened(true);
  // A reload that fails leaves the list that was shown.
  const [kept, setKept] = useState<readonly Anomaly[]>([]);
  const fresh = anomalies.isSuccess && !anomalies.isPlaceholderData ? anomalies.data : undefined;
  if (fresh !== undefined && fresh !== kept) setKept(fresh);

  const queryError = all.find((q) => q.isError)?.error;
  const shownError =
    failure ??
    (queryError !== undefined && queryError !== dismissed ? errorMessage(queryError) : null);
  const fail = (e: unknown): void => {
    setFailure(errorMessage(e));
  };

  const figures = overviewFigures(opened ? overview.data : undefined);
  const counts = kindCounts(opened ? stats.data : undefined);
  const loading = !opened && all.some((q) => q.isPending);

  return (
    <PageFrame
      title="防伪稽查"
      titleExtra={
        <Chip size="sm" color="success" variant="soft">
          防护态势:fail-closed · 异常即拦
        </Chip>
      }
      description="验真结果分布 + 渠道异常 + 风险事件(评分/分档/处置)。"
    >
      <NoticeBar
        error={shownError}
        onClose={() => {
          setFailure(null);
          setDismissed(queryError ?? null);
        }}
      />
      {loading ? (
        <StatePanel state="loading" loadingLabel="加载防伪稽查…" />
      ) : (
        <>
          <div className="grid gap-4 lg:grid-cols-2">
            <VerdictCard byVerdict={figures.byVerdict} />
            <AnomalyCard alerts={figures.anomalies} counts={counts} />
          </div>
          <AuthorizeCard onError={fail} />
          <AnomalyListCard
            anomalies={opened ? (fresh ?? kept) : []}
            counts={counts}
            kind={kind}
            loading={anomalies.isFetching && anomalies.isPlaceholderData}
            onKind={(k) => {
              setFailure(null);
              setKind(k);
            }}
            onOpen={setDetail}
          />
          <RiskEventsCard
            events={opened ? (events.data ?? []) : []}
            loading={false}
            onError={fail}
            onOpen={setDetail}
          />
        </>
      )}
      <DetailDialog
        detail={detail}
        onClose={() => {
          setDetail(null);
        }}
      />
    </PageFrame>
  );
}
