import { Button, ProgressCircle, Skeleton } from '@heroui/react';
import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';
import type { ReactElement } from 'react';
import type { BatchSummary } from '@/api/catalogue/codes';
import { errorMessage } from '@/api/errors';
import { getBatchStatsQuery } from '@/api/queries/codes';
import { NoticeBar } from '@/components/NoticeBar';
import { StatTile } from '@/components/StatTile';
import { formatNumber } from '@/components/format';
import { purposeLabel } from './form';
import { CODE_STATUSES } from '@/components/codes';
import { rateText } from './history';
import { SideDrawer } from '@/components/SideDrawer';
import type { Downloads } from './useDownloads';

export interface BatchDrawerProps {
  batch: BatchSummary | null;
  domain: string;
  downloads: Downloads;
  onClose: () => void;
}

function seqRange(batch: BatchSummary): string {
  const start = batch.seqStart;
  const end = batch.seqEnd;
  return typeof start === 'number' && typeof end === 'number'
    ? `${String(start)}–${String(end)}`
    : '—';
}

export function BatchDrawer({ batch, domain, downloads, onClose }: BatchDrawerProps): ReactElement {
  const id = batch?.batchId;
  return (
    <SideDrawer
      open={batch !== null}
      title="批次详情"
      subtitle={id}
      onClose={onClose}
      footer={
        batch && (
          <>
            <Button
              variant="secondary"
              isPending={downloads.busy('csv', batch.batchId)}
              onPress={() => void downloads.csv(batch.batchId)}
            >
              导出 CSV
            </Button>
            <Button
              variant="secondary"
              isPending={downloads.busy('qr', batch.batchId)}
              onPress={() => void downloads.qr(batch.batchId, domain)}
            >
              二维码图包
            </Button>
            <Button variant="tertiary" onPress={onClose}>
              关闭
            </Button>
          </>
        )
      }
    >
      {batch && <BatchBody key={batch.batchId} batch={batch} downloads={downloads} />}
    </SideDrawer>
  );
}

function BatchBody({
  batch,
  downloads,
}: {
  batch: BatchSummary;
  downloads: Downloads;
}): ReactElement {
  const statsQuery = useQuery(getBatchStatsQuery(batch.batchId));
  const stats = statsQuery.data ?? null;
  // Closing the alert hides the failure; it stays hidden until the drawer reopens.
  const [hidden, setHidden] = useState(false);
  const error = statsQuery.isError && !hidden ? errorMessage(statsQuery.error) : null;

  const rate = stats ? Math.round(stats.activatedRate * 100) : 0;
  return (
    <>
      <NoticeBar
        error={error ?? downloads.error}
        success={downloads.success}
        onClose={() => {
          setHidden(true);
          downloads.clear();
        }}
      />
      <div className="grid grid-cols-2 gap-2">
        <StatTile label="号段前缀" value={batch.segmentPrefix} />
        <StatTile label="用途" value={purposeLabel(batch.resolutionType)} />
        <StatTile label="发码数量" value={formatNumber(batch.count)} />
        <StatTile label="seq 范围" value={seqRange(batch)} />
      </div>
      {batch.label && <p className="text-sm">批次名:{batch.label}</p>}
      {batch.note && <p className="text-sm">备注:{batch.note}</p>}
      <section aria-label="状态分布与激活" className="flex flex-col gap-2">
        <h3 className="font-semibold">状态分布与激活</h3>
        {stats ? (
          <>
            <p className="text-sm text-muted">共 {formatNumber(stats.total)} 个</p>
            <div className="grid grid-cols-2 gap-2">
              {CODE_STATUSES.map((s) => (
                <StatTile
                  key={s.status}
                  label={s.label}
                  value={formatNumber(stats.byStatus[s.status] ?? 0)}
                />
              ))}
            </div>
            <div className="flex items-center gap-3">
              <ProgressCircle aria-label="已激活率" value={rate} maxValue={100} />
              <span className="text-sm">已激活率 {rateText(stats.activatedRate)}</span>
            </div>
          </>
        ) : error ? null : (
          <div className="grid grid-cols-2 gap-2" aria-label="加载中…">
            {[0, 1, 2, 3].map((i) => (
              <Skeleton key={i} className="h-16 rounded-xl" />
            ))}
          </div>
        )}
      </section>
    </>
  );
}
