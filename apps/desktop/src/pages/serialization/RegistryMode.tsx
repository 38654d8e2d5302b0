import { Button, Chip } from '@heroui/react';
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { Eye, Pencil, Trash2 } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import { Link } from 'react-router';
import type { Product } from '@/api/catalogue/products';
import type { SerializedItem } from '@/api/catalogue/trace';
import { errorMessage } from '@/api/errors';
import {
  createProductWithSkuMutation,
  deleteProductMutation,
  getProductQuery,
  listProductsQuery,
  renameProductMutation,
} from '@/api/queries/products';
import { listSerializedItemsQuery } from '@/api/queries/trace';
import { useConfirm } from '@/components/confirm';
import { DataTable } from '@/components/DataTable';
import { TextInput } from '@/components/Field';
import { NoticeBar } from '@/components/NoticeBar';
import { useNotice } from '@/components/notice';
import { PromptDialog } from '@/components/PromptDialog';
import { StatePanel } from '@/components/StatePanel';
import type { SerializationRights, Switch } from './modes';
import { shortToken } from './scanList';
import { StatusChip } from './StatusChip';
import { ModeLink } from './ModeLink';

export function RegistryMode({
  rights,
  switchTo,
}: {
  rights: SerializationRights;
  switchTo: Switch;
}): ReactElement {
  const notice = useNotice();
  const client = useQueryClient();
  const confirm = useConfirm();
  const products = useQuery(listProductsQuery());
  const creating = useMutation(createProductWithSkuMutation(client));
  const renaming = useMutation(renameProductMutation(client));
  const deleting = useMutation(deleteProductMutation(client));
  const [name, setName] = useState('');
  const [selected, setSelected] = useState<string | null>(null);
  const [skuId, setSkuId] = useState<string | null>(null);
  const [renameOf, setRenameOf] = useState<Product | null>(null);
  const detail = useQuery({ ...getProductQuery(selected ?? ''), enabled: selected !== null });
  const skus = detail.data?.skus ?? [];
  const chosenSku = skuId ?? skus[0]?.id ?? null;
  const items = useQuery({
    ...listSerializedItemsQuery(chosenSku ?? ''),
    enabled: chosenSku !== null,
  });
  const busy = creating.isPending || renaming.isPending || deleting.isPending;

  const create = (): void => {
    const title = name.trim();
    if (title === '') return;
    creating.mutate(title, {
      onSuccess: () => {
        setName('');
        notice.succeed(`商品「${title}」已建(公司商品库,supply 也可见)。`);
      },
      onError: notice.fail,
    });
  };

  const rename = (p: Product, answer: string): void => {
    setRenameOf(null);
    const title = answer.trim();
    if (title === '' || title === p.title.trim()) return;
    renaming.mutate(
      { productId: p.id, title },
      {
        onSuccess: () => {
          notice.succeed('已改名。');
        },
        onError: notice.fail,
      },
    );
  };

  const remove = async (p: Product): Promise<void> => {
    const answer = await confirm({
      title: '删除商品?',
      body: `将从公司商品库删除「${p.title}」(软删,supply 侧同步消失)。已赋码的件不受影响。`,
      confirmText: '删除',
      tone: 'danger',
    });
    if (answer === false) return;
    deleting.mutate(p.id, {
      onSuccess: () => {
        if (selected === p.id) {
          setSelected(null);
          setSkuId(null);
        }
        notice.succeed(`已删除「${p.title}」。`);
      },
      onError: notice.fail,
    });
  };

  const list = products.data ?? [];
  const selectedProduct = list.find((p) => p.id === selected) ?? detail.data;

  return (
    <div className="flex flex-col gap-4">
      <NoticeBar notice={notice} />
      <p className="text-sm text-muted">
        商品来自<strong>公司共享商品库</strong>,与 orvane-supply 共用一份;这里增删改查会两边同步。
      </p>
      {rights.editProducts && (
        <div className="flex items-end gap-2">
          <TextInput
            className="flex flex-1 flex-col gap-1"
            label="新建商品名"
            value={name}
            onChange={setName}
            onEnter={create}
          />
          <Button
            variant="primary"
            isDisabled={name.trim() === '' || busy}
            isPending={busy}
            onPress={create}
          >
            建商品
          </Button>
        </div>
      )}
      <div className="flex items-center gap-2">
        <h3 className="text-sm font-semibold">公司商品</h3>
        <Chip size="sm">{list.length}</Chip>
      </div>
      <DataTable<Product>
        label="公司商品列表"
        compact
        loading={products.isPending}
        error={products.isError ? errorMessage(products.error) : null}
        onRetry={() => void products.refetch()}
        columns={[
          { key: 'title', label: '商品名' },
          { key: 'productCode', label: '商品编码', render: (p) => p.productCode ?? '—' },
          {
            key: 'status',
            label: '状态',
            render: (p) =>
              p.status === 'active' ? (
                <Chip size="sm" color="success">
                  在售
                </Chip>
              ) : (
                (p.status ?? '—')
              ),
          },
          {
            key: 'actions',
            label: '操作',
            render: (p) => (
              <div className="flex gap-1">
                <Button
                  isIconOnly
                  size="sm"
                  variant="ghost"
                  aria-label="看件"
                  onPress={() => {
                    setSelected(p.id);
                    setSkuId(null);
                  }}
                >
                  <Eye size={14} aria-hidden="true" />
                </Button>
                {rights.editProducts && (
                  <>
                    <Button
                      isIconOnly
                      size="sm"
                      variant="ghost"
                      aria-label="改名"
                      onPress={() => {
                        setRenameOf(p);
                      }}
                    >
                      <Pencil size={14} aria-hidden="true" />
                    </Button>
                    <Button
                      isIconOnly
                      size="sm"
                      variant="ghost"
                      aria-label="删除"
                      onPress={() => void remove(p)}
                    >
                      <Trash2 size={14} aria-hidden="true" />
                    </Button>
                  </>
                )}
              </div>
            ),
          },
        ]}
        rows={list}
        rowKey={(p) => p.id}
        emptyTitle="还没有商品"
        emptyHint="上方建第一个商品;或在 orvane-supply 建的商品这里也会出现。"
      />

      {selected === null ? (
        list.length > 0 && (
          <StatePanel
            state="empty"
            title="选一个商品看它的件"
            hint="点商品行的「看件」图标,查看该商品可售 SKU 下的一物一码件。"
          />
        )
      ) : (
        <section className="flex flex-col gap-2 rounded-xl border border-border p-3">
          <h3 className="text-base font-semibold">{selectedProduct?.title ?? ''}</h3>
          <div className="flex flex-wrap items-center gap-2 text-sm">
            可售 SKU:
            {skus.map((s) => (
              <Button
                key={s.id}
                size="sm"
                variant={s.id === chosenSku ? 'primary' : 'secondary'}
                aria-pressed={s.id === chosenSku}
                onPress={() => {
                  setSkuId(s.id);
                }}
              >
                {s.skuCode}
              </Button>
            ))}
            <Link to="/binding" className="ml-auto text-sm text-accent">
              给此商品加件（去一物一码导入)
            </Link>
          </div>
          <DataTable<SerializedItem>
            label="件登记表"
            compact
            loading={detail.isPending || (chosenSku !== null && items.isPending)}
            columns={[
              { key: 'serial', label: '序列号' },
              { key: 'lot', label: '批号', render: (i) => i.lot || '—' },
              { key: 'mfgDate', label: '生产日期', render: (i) => i.mfgDate || '—' },
              {
                key: 'boundToken',
                label: '绑定码',
                render: (i) =>
                  i.boundToken !== undefined ? (
                    <span className="font-mono text-xs" title={i.boundToken}>
                      {shortToken(i.boundToken)}
                    </span>
                  ) : (
                    '未绑'
                  ),
              },
              {
                key: 'boundStatus',
                label: '状态',
                render: (i) =>
                  i.boundStatus !== undefined ? <StatusChip status={i.boundStatus} /> : '—',
              },
            ]}
            rows={chosenSku === null || items.isError ? [] : (items.data ?? [])}
            rowKey={(i) => i.id}
            emptyTitle="该 SKU 还没有件"
            emptyHint={
              <span>
                件的生码绑定在「一物一码导入」做。{' '}
                <Link to="/binding" className="text-accent">
                  去一物一码导入
                </Link>
              </span>
            }
          />
        </section>
      )}
      <p className="text-xs text-muted">
        提示:件建好绑了码,就能在「扫码装箱」把它们装进箱/托盘。{' '}
        <ModeLink
          onPress={() => {
            switchTo('pack');
          }}
        >
          去扫码装箱
        </ModeLink>
      </p>
      <PromptDialog
        isOpen={renameOf !== null}
        title="改商品名"
        label="商品名"
        initial={renameOf?.title ?? ''}
        confirmText="改名"
        onCancel={() => {
          setRenameOf(null);
        }}
        onSubmit={(value) => {
          if (renameOf !== null) rename(renameOf, value);
        }}
      />
    </div>
  );
}
