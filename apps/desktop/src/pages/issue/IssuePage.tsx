import { useCallback, useEffect, useRef, useState } from 'react';
import type { ReactElement } from 'react';
import { issueCodeBatch, listCodeBatches, listCodeSegments } from '@/api/catalogue/codes';
import type { BatchSummary, CodeSegment, IssueResult } from '@/api/catalogue/codes';
import { listDomains } from '@/api/catalogue/integrations';
import { NoticeBar } from '@/components/NoticeBar';
import { PageFrame } from '@/components/PageFrame';
import { BatchDrawer } from './BatchDrawer';
import { HistoryCard } from './HistoryCard';
import { IdempotencyKey } from './idempotency';
import { IssueFormCard } from './IssueFormCard';
import { QrPreviewCard } from './QrPreviewCard';
import { ResultPanel } from './ResultPanel';
import { SegmentDrawer } from './SegmentDrawer';
import { TokenLookupCard } from './TokenLookupCard';
import {
  INITIAL_FORM,
  effectivePrefix,
  issueInput,
  purposeLabel,
  sampleToken,
  scanUrl,
  withSegmentDefault,
  withSegmentList,
} from './form';
import type { IssueForm, PurposeKey } from './form';
import { INITIAL_SORT } from './history';
import type { HistorySort } from './history';
import { DEFAULT_SCAN_DOMAIN, scanDomainChoices } from './scanDomains';
import type { DomainChoice } from './scanDomains';
import { useDownloads } from './useDownloads';

export const ISSUE_DESCRIPTION =
  '给商品批量生成专属二维码:选好用途,一键生成可下载、可打印的码。消费者扫码即可验真、溯源、领券复购。';

function message(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

export function IssuePage(): ReactElement {
  const [form, setForm] = useState<IssueForm>(INITIAL_FORM);
  const key = useRef(new IdempotencyKey());
  const [segments, setSegments] = useState<CodeSegment[]>([]);
  const [domains, setDomains] = useState<DomainChoice[]>(() => scanDomainChoices([]));
  const [domain, setDomain] = useState(DEFAULT_SCAN_DOMAIN);
  const [batches, setBatches] = useState<BatchSummary[]>([]);
  const [historyLoading, setHistoryLoading] = useState(true);
  const [historyError, setHistoryError] = useState<string | null>(null);
  const [sort, setSort] = useState<HistorySort>(INITIAL_SORT);
  const [page, setPage] = useState(1);
  const [result, setResult] = useState<{ value: IssueResult; purpose: PurposeKey } | null>(null);
  const [issueError, setIssueError] = useState<string | null>(null);
  const [running, setRunning] = useState(false);
  const [openBatch, setOpenBatch] = useState<BatchSummary | null>(null);
  const [managing, setManaging] = useState(false);
  const downloads = useDownloads();

  // Every edit is a new request as far as the idempotency key goes.
  const edit = useCallback(
    (next: IssueForm) => {
      key.current.renew();
      setForm((prev) =>
        next.segment !== prev.segment || next.newSegment !== prev.newSegment
          ? withSegmentDefault(next, segments)
          : next,
      );
    },
    [segments],
  );

  const fetchHistory = useCallback(
    () =>
      listCodeBatches().then(
        (list) => {
          setBatches(list);
          setHistoryError(null);
          setHistoryLoading(false);
        },
        (e: unknown) => {
          setHistoryError(message(e));
          setHistoryLoading(false);
        },
      ),
    [],
  );
  const loadHistory = useCallback(() => {
    setHistoryLoading(true);
    setHistoryError(null);
    void fetchHistory();
  }, [fetchHistory]);

  // A failure keeps the previous list.
  const loadSegments = useCallback(
    () =>
      listCodeSegments().then(
        (list) => {
          setSegments(list);
          key.current.renew();
          setForm((f) => withSegmentDefault(withSegmentList(f, list), list));
        },
        () => undefined,
      ),
    [],
  );

  useEffect(() => {
    void fetchHistory();
    void loadSegments();
    listDomains().then(
      (list) => {
        setDomains(scanDomainChoices(list));
      },
      () => undefined,
    );
  }, [fetchHistory, loadSegments]);

  const issue = async (): Promise<void> => {
    const sent = form;
    setIssueError(null);
    setResult(null);
    setRunning(true);
    try {
      const value = await issueCodeBatch(issueInput(sent, key.current.current()));
      key.current.renew();
      setResult({ value, purpose: sent.purpose });
      if (sent.newSegment) {
        setForm((f) => ({
          ...f,
          newSegment: false,
          newPrefix: '',
          newName: '',
          segment: effectivePrefix(sent),
        }));
      }
      loadHistory();
      void loadSegments();
    } catch (e) {
      setIssueError(message(e));
    } finally {
      setRunning(false);
    }
  };

  const prefix = effectivePrefix(form);
  const first = result?.value.tokens[0];
  const previewUrl = scanUrl(domain, first ?? sampleToken(prefix));

  return (
    <PageFrame title="发码" description={ISSUE_DESCRIPTION}>
      <div className="grid gap-4 xl:grid-cols-[minmax(0,2fr)_minmax(0,1fr)]">
        <div className="flex min-w-0 flex-col gap-4">
          <IssueFormCard
            form={form}
            onChange={edit}
            segments={segments}
            domains={domains}
            domain={domain}
            onDomainChange={setDomain}
            running={running}
            onIssue={() => void issue()}
            onManageSegments={() => {
              setManaging(true);
            }}
          />
          <NoticeBar
            error={issueError}
            onClose={() => {
              setIssueError(null);
            }}
          />
          {result && (
            <ResultPanel
              result={result.value}
              purpose={result.purpose}
              domain={domain}
              downloads={downloads}
            />
          )}
        </div>
        <div className="flex min-w-0 flex-col gap-4">
          <QrPreviewCard
            url={previewUrl}
            real={first !== undefined}
            prefix={prefix}
            purpose={purposeLabel(form.purpose)}
            domain={domain}
          />
          <TokenLookupCard />
        </div>
      </div>
      <HistoryCard
        batches={batches}
        loading={historyLoading}
        error={historyError}
        onRetry={loadHistory}
        sort={sort}
        onSortChange={(s) => {
          setSort(s);
          setPage(1);
        }}
        page={page}
        onPageChange={setPage}
        onOpen={setOpenBatch}
        onCsv={(b) => void downloads.csv(b.batchId)}
        onQr={(b) => void downloads.qr(b.batchId, domain)}
        notice={
          result
            ? undefined
            : { error: downloads.error, success: downloads.success, onClose: downloads.clear }
        }
      />
      <BatchDrawer
        batch={openBatch}
        domain={domain}
        downloads={downloads}
        onClose={() => {
          setOpenBatch(null);
        }}
      />
      <SegmentDrawer
        open={managing}
        segments={segments}
        onClose={() => {
          setManaging(false);
        }}
        onChanged={() => void loadSegments()}
      />
    </PageFrame>
  );
}
