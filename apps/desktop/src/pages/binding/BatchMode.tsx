import { Button, Spinner } from '@heroui/react';
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import type { ReactElement } from 'react';
import { bindBatchMutation, getBatchStatsQuery, listCodeBatchesQuery } from '@/api/queries/codes';
import { Select } from '@/components/Field';
import { NoticeBar } from '@/components/NoticeBar';
import { useNotice } from '@/components/notice';
import { StatePanel } from '@/components/StatePanel';
import { useLoadFailure } from './modes';
import type { Publish } from './modes';
import { TargetEditor } from './TargetEditor';
import { EMPTY_SKU_TARGET, batchReport, isComplete, previewOf } from './target';
import type { BindTarget } from './target';

export interface BatchModeProps {
  prefill: BindTarget | null;
  publish: Publish;
  canBind: boolean;
}

const count = (n: number | undefined): number => n ?? 0;

export function BatchMode({ prefill, publish, canBind }: BatchModeProps): ReactElement {
  const notice = useNotice();
  const client = useQueryClient();
  const batches = useQuery(listCodeBatchesQuery());
  const [batchId, setBatchId] = useState('');
  const [target, setTarget] = useState<BindTarget>(prefill ?? EMPTY_SKU_TARGET);
  const stats = useQuery({ ...getBatchStatsQuery(batchId), enabled: batchId !== '' });
  const binding = useMutation(bindBatchMutation(client));

  useEffect(() => {
    publish({ token: null, target: batchId !== '' ? previewOf(target) : null });
  }, [batchId, target, publish]);

  useLoadFailure(batches, notice);

  const choosable = (batches.data ?? []).filter((b) => count(b.byStatus.printed) > 0);
  const by = stats.data?.byStatus ?? {};
  const printed = count(by.printed);
  const skipped = count(by.assigned) + count(by.active) + count(by.void);

  const bind = (): void => {
    const { resolutionType, ref, url } = target;
    binding.mutate(
      { batchId, target: { resolutionType, ref, url } },
      {
        onSuccess: ({ bound }) => {
          notice.succeed(batchReport(bound, target.label));
        },
        onError: notice.fail,
      },
    );
  };

  return (
    <div className="flex flex-col gap-4">
      <NoticeBar notice={notice} />
      <section className="flex flex-col gap-2">
        <h3 className="text-sm font-semibold">① 选要绑定的批次</h3>
        {batches.isPending ? (
          <Spinner size="sm" aria-label="加载批次" />
        ) : choosable.length === 0 ? (
          <StatePanel
            state="empty"
            title="没有可整批绑定的批次"
            hint="所有批次的码都已绑定,或还没发码。去发码页发一批空白码。"
          />
        ) : (
          <Select
            label="批次"
            placeholder="选择一个有空白码的批次"
            value={batchId}
            options={choosable.map((b) => ({
              value: b.batchId,
              label: `${b.segmentPrefix} · ${b.label ?? b.batchId} · 空白 ${String(
                count(b.byStatus.printed),
              )} / 共 ${String(b.count)}`,
            }))}
            onChange={setBatchId}
          />
        )}
      </section>
      {batchId !== '' && (
        <>
          <section className="flex flex-col gap-2">
            <h3 className="text-sm font-semibold">② 绑到哪</h3>
            <TargetEditor
              value={target}
              onChange={setTarget}
              notify={notice}
              canCreateSku={canBind}
            />
          </section>
          <section className="flex flex-col gap-1 text-sm">
            <h3 className="font-semibold">③ 预检</h3>
            <p> 将绑定 {printed} 个空白待绑码</p>
            {skipped > 0 && <p className="text-muted"> 跳过 {skipped} 个已绑/已激活/已作废码</p>}
          </section>
          {canBind && (
            <Button
              variant="primary"
              isDisabled={!isComplete(target) || printed === 0 || binding.isPending}
              isPending={binding.isPending}
              onPress={bind}
            >
              {printed === 0 ? '该批无空白码可绑' : `确认整批绑定 ${String(printed)} 个码`}
            </Button>
          )}
          <p className="text-xs text-muted">
            提示:整批绑定只会处理"空白待绑"的码,已激活的码受保护不会被改动。
          </p>
        </>
      )}
    </div>
  );
}
