import { Button, Spinner } from '@heroui/react';
import { useQuery } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import type { ReactElement } from 'react';
import type { SerializedItem } from '@/api/catalogue/trace';
import { listSkusQuery } from '@/api/queries/products';
import { listSerializedItemsQuery } from '@/api/queries/trace';
import { DataTable } from '@/components/DataTable';
import { formatDateTime } from '@/components/format';
import { NoticeBar } from '@/components/NoticeBar';
import { useNotice } from '@/components/notice';
import { SearchSelect } from '@/components/SearchSelect';
import { StatePanel } from '@/components/StatePanel';
import { StatTile } from '@/components/StatTile';
import { useLoadFailure } from './modes';
import type { HandOver, Publish } from './modes';
import { skuName, skuText } from './target';

export function ProductMode({
  publish,
  handOver,
}: {
  publish: Publish;
  handOver: HandOver;
}): ReactElement {
  const notice = useNotice();
  const skus = useQuery(listSkusQuery());
  useLoadFailure(skus, notice);
  const [skuId, setSkuId] = useState('');
  const items = useQuery({ ...listSerializedItemsQuery(skuId), enabled: skuId !== '' });
  const sku = (skus.data ?? []).find((s) => s.id === skuId);
  const name = sku ? skuName(sku) : '';

  useEffect(() => {
    publish({ token: null, target: skuId !== '' ? { type: 'sku', text: name } : null });
  }, [skuId, name, publish]);

  if (skus.isPending) return <Spinner size="sm" aria-label="加载商品" />;
  const list = skus.data ?? [];
  // A failed item load reads as no items.
  const rows = items.isError ? [] : (items.data ?? []);

  return (
    <div className="flex flex-col gap-4">
      <NoticeBar notice={notice} />
      {list.length === 0 ? (
        <StatePanel state="empty" title="还没有商品" hint="先建商品再来按产品管理码。" />
      ) : (
        <SearchSelect
          label="搜索商品"
          placeholder="按商品名搜索…"
          value={skuId}
          options={list.map((s) => ({ value: s.id, label: skuText(s) }))}
          onChange={setSkuId}
        />
      )}
      {sku !== undefined && (
        <>
          <div className="flex flex-wrap items-end gap-3">
            <StatTile label="一物一码件数" value={items.isPending ? '…' : rows.length} />
            <Button
              variant="primary"
              onPress={() => {
                handOver('batch', { resolutionType: 'sku', ref: sku.id, url: '', label: name });
              }}
            >
              为此商品整批分配码
            </Button>
            <Button
              variant="secondary"
              onPress={() => {
                handOver('single', null);
              }}
            >
              改绑某个码
            </Button>
          </div>
          <h3 className="text-sm font-semibold">该商品的一物一码件({rows.length})</h3>
          <DataTable<SerializedItem>
            label="商品的件列表"
            compact
            loading={items.isPending}
            columns={[
              { key: 'serial', label: '序列号' },
              { key: 'lot', label: '批号', render: (i) => i.lot || '—' },
              { key: 'mfgDate', label: '生产日期', render: (i) => i.mfgDate || '—' },
              {
                key: 'createdAt',
                label: '建档时间',
                render: (i) => (i.createdAt !== undefined ? formatDateTime(i.createdAt) : '—'),
              },
            ]}
            rows={rows}
            rowKey={(i) => i.id}
            emptyTitle="还没有一物一码件"
            emptyHint="用「一物一码导入」给这个商品批量建件并绑码。"
          />
          <p className="text-xs text-muted">
            说明:完整的"每个码当前绑到哪 / 激活状态"反查列表将在后续版本提供。当前可看件档案 +
            跳转分配/改绑。
          </p>
        </>
      )}
    </div>
  );
}
