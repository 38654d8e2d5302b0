import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useCallback, useMemo, useRef, useState } from 'react';
import type { ReactElement } from 'react';
import type { BatchSummary, CodeSegment, IssueResult } from '@/api/catalogue/codes';
import { errorMessage } from '@/api/errors';
import {
  issueCodeBatchMutation,
  listCodeBatchesQuery,
  listCodeSegmentsQuery,
} from '@/api/queries/codes';
import { listDomainsQuery } from '@/api/queries/integrations';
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
import { DEFAULT_SCAN_DOMAIN, scanDomainChoices } from '@/components/scanDomains';
import { useDownloads } from './useDownloads';

export const ISSUE_DESCRIPTION =
  '给商品批量生成专属二维码:选好用途,一键生成可下载、可打印的码。消费者扫码即可验真、溯源、领券复购。';

export function IssuePage(): ReactElement {
  const client = useQueryClient();
  const [form, setForm] = useState<IssueForm>(INITIAL_FORM);
  const key = useRef(new IdempotencyKey());
  const [domain, setDomain] = useState(DEFAULT_SCAN_DOMAIN);
  const [sort, setSort] = useState<HistorySort>(INITIAL_SORT);
  const [page, setPage] = useState(1);
  const [result, setResult] = useState<{ value: IssueResult; purpose: PurposeKey } | null>(null);
  const [openBatch, setOpenBatch] = useState<BatchSummary | null>(null);
  const [managing, setManaging] = useState(false);
  const downloads = useDownloads();

  const history = useQuery(listCodeBatchesQuery());
  // A failed reload keeps the previous list (the query keeps its data).
  const segmentList = useQuery(listCodeSegmentsQuery());
  const domainList = useQuery(listDomainsQuery());
  const issuing = useMutation(issueCodeBatchMutation(client));
  const segments = useMemo(() => segmentList.data ?? [], [segmentList.data]);
  const domains = scanDomainChoices(domainList.data ?? []);

  // Each newly loaded segment list may pick the segment and its default purpose.
  const [applied, setApplied] = useState<readonly CodeSegment[] | undefined>(undefined);
  if (segmentList.data !== undefined && segmentList.data !== applied) {
    const list = segmentList.data;
    setApplied(list);
    setForm((f) => withSegmentDefault(withSegmentList(f, list), list));
  }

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

  // A retry after a failure sends the same key: the lost answer of a batch
  // that was in fact issued must not become a second batch.
  const issue = (): void => {
    const sent = form;
    const request = issueInput(sent, '');
    setResult(null);
    issuing.reset();
    issuing.mutate(
      { ...request, idempotencyKey: key.current.for(JSON.stringify(request)) },
      {
        onSuccess: (value) => {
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
        },
      },
    );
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
            running={issuing.isPending}
            onIssue={issue}
            onManageSegments={() => {
              setManaging(true);
            }}
          />
          <NoticeBar
            error={issuing.isError ? errorMessage(issuing.error) : null}
            onClose={() => {
              issuing.reset();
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
        batches={history.data ?? []}
        loading={history.isPending}
        error={history.isError ? errorMessage(history.error) : null}
        onRetry={() => void history.refetch()}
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
      />
    </PageFrame>
  );
}
