import { Button, Chip, Skeleton } from '@heroui/react';
import { useMutation, useQueryClient } from '@tanstack/react-query';
import { Boxes, GitCommitVertical, Search } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import type { JsonObject } from '@/api/catalogue/request';
import type { TraceNode, TraceStage } from '@/api/catalogue/trace';
import { errorMessage } from '@/api/errors';
import { getCodeTraceQuery, getSkuTraceQuery, recordTraceNodeMutation } from '@/api/queries/trace';
import { DataTable } from '@/components/DataTable';
import type { DataColumn } from '@/components/DataTable';
import { Select, TextInput } from '@/components/Field';
import { formatDateTime } from '@/components/format';
import { NoticeBar } from '@/components/NoticeBar';
import { PageFrame } from '@/components/PageFrame';
import { SectionCard } from '@/components/SectionCard';
import { StatePanel } from '@/components/StatePanel';
import { STAGES, nodeInput, nodeText, recordedText, skuRows, stageView } from './trace';
import type { SkuRow, StageTone } from './trace';

interface Alert {
  error: string | null;
  success: string | null;
}

const NO_ALERT: Alert = { error: null, success: null };

const STAGE_OPTIONS = STAGES.map((s) => ({ value: s.key, label: `${s.label}(${s.key})` }));

const SKU_COLUMNS: readonly DataColumn<SkuRow>[] = [
  { key: 'label', label: '字段' },
  { key: 'value', label: '值', render: (r) => <span className="break-all">{r.value}</span> },
];

// The kit's chips have no secondary colour: logistics gets the accent in a
// soft variant so it stays apart from production.
function StageChip({ stage }: { stage: string }): ReactElement {
  const view = stageView(stage);
  const tone: StageTone = view.tone;
  return tone === 'secondary' ? (
    <Chip size="sm" color="accent" variant="soft">
      {view.label}
    </Chip>
  ) : (
    <Chip size="sm" color={tone}>
      {view.label}
    </Chip>
  );
}

function Chain({ nodes }: { nodes: readonly TraceNode[] }): ReactElement {
  return (
    <div className="flex flex-col gap-2">
      <p className="text-sm font-semibold">节点({nodes.length})</p>
      <ol className="flex flex-col gap-3 border-l-2 border-border pl-4" aria-label="溯源节点">
        {nodes.map((node, i) => {
          const text = nodeText(node);
          return (
            <li key={node.id} className="flex flex-col gap-1">
              <div className="flex flex-wrap items-center gap-2">
                <span className="flex h-6 w-6 items-center justify-center rounded-full bg-accent text-xs font-bold text-accent-foreground">
                  {i + 1}
                </span>
                <StageChip stage={node.stage} />
                <span className="text-xs text-muted">{formatDateTime(node.ts)}</span>
              </div>
              {text !== '' && <p className="pl-8 text-sm">{text}</p>}
            </li>
          );
        })}
      </ol>
    </div>
  );
}

export function TracePage(): ReactElement {
  const client = useQueryClient();
  const [alert, setAlert] = useState<Alert>(NO_ALERT);
  const [token, setToken] = useState('');
  const [stage, setStage] = useState<TraceStage>('raw_material');
  const [note, setNote] = useState('');
  const [chain, setChain] = useState<{ token: string; nodes: TraceNode[] } | null>(null);
  const [skuId, setSkuId] = useState('');
  const [sku, setSku] = useState<JsonObject | null>(null);

  // A lookup is asked for by a press; only the answer to the latest press is
  // shown (the mutation's per-call callbacks run for the last call only).
  const chainLookup = useMutation({
    mutationFn: (t: string) => client.query(getCodeTraceQuery(t)),
  });
  const skuLookup = useMutation({
    mutationFn: (id: string) => client.query(getSkuTraceQuery(id)),
  });
  const recording = useMutation(recordTraceNodeMutation(client));

  const fail = (e: unknown): void => {
    setAlert({ error: errorMessage(e), success: null });
  };

  const loadChain = (t: string, after?: string): void => {
    chainLookup.mutate(t, {
      onSuccess: (nodes) => {
        setChain({ token: t, nodes: Array.isArray(nodes) ? nodes : [] });
      },
      // The node was stored even when its chain cannot be read back.
      onError: (e) => {
        setAlert({ error: errorMessage(e), success: after ?? null });
      },
    });
  };

  const lookUp = (): void => {
    const t = token.trim();
    if (t === '') return;
    setAlert(NO_ALERT);
    loadChain(t);
  };

  const record = (): void => {
    const t = token.trim();
    if (t === '') return;
    setAlert(NO_ALERT);
    recording.mutate(nodeInput(t, stage, note), {
      onSuccess: () => {
        const done = recordedText(stage);
        setNote('');
        setAlert({ error: null, success: done });
        loadChain(t, done);
      },
      onError: fail,
    });
  };

  const lookUpSku = (): void => {
    const id = skuId.trim();
    if (id === '') return;
    setAlert(NO_ALERT);
    skuLookup.mutate(id, {
      onSuccess: (record) => {
        setSku(record);
      },
      onError: fail,
    });
  };

  const rows = sku ? skuRows(sku) : [];

  return (
    <PageFrame
      title="溯源中心"
      description="件级生产链(录原料/生产/质检/物流/零售节点 + 查链)+ SKU 级静态溯源。D 域 M3。"
    >
      <NoticeBar
        error={alert.error}
        success={alert.success}
        onClose={() => {
          setAlert(NO_ALERT);
        }}
      />
      <SectionCard title="件级溯源链" icon={<GitCommitVertical size={18} />}>
        <div className="flex flex-col gap-4">
          <div className="flex items-end gap-2">
            <TextInput
              className="flex flex-1 flex-col gap-1"
              label="token"
              value={token}
              onChange={setToken}
              onEnter={lookUp}
            />
            <Button
              variant="primary"
              isDisabled={token.trim() === ''}
              isPending={chainLookup.isPending}
              onPress={lookUp}
            >
              <Search size={14} aria-hidden="true" />
              查链
            </Button>
          </div>
          {chainLookup.isPending ? (
            <div className="flex flex-col gap-2" aria-label="加载中…">
              {[0, 1, 2].map((i) => (
                <Skeleton key={i} className="h-8 w-full rounded" />
              ))}
            </div>
          ) : chain === null ? (
            <StatePanel
              state="empty"
              title="查任意 token 的生产链"
              hint="输入 token 后点「查链」,可查看原料→生产→质检→物流→零售时间线。"
            />
          ) : chain.nodes.length === 0 ? (
            <StatePanel
              state="empty"
              title="该 token 暂无溯源节点"
              hint="用下方「录节点」开始记录第一条生产链节点。"
            />
          ) : (
            <Chain nodes={chain.nodes} />
          )}
          <section
            aria-label="录节点(只能追加,不可改删)"
            className="flex flex-col gap-3 rounded-lg border border-border p-3"
          >
            <h3 className="text-sm font-semibold">录节点(只能追加,不可改删)</h3>
            <div className="flex flex-wrap items-end gap-2">
              <Select
                label="阶段"
                value={stage}
                options={STAGE_OPTIONS}
                onChange={(v) => {
                  setStage(v as TraceStage);
                }}
              />
              <TextInput
                className="flex min-w-48 flex-1 flex-col gap-1"
                label="备注(可选)"
                value={note}
                onChange={setNote}
              />
              <Button
                variant="secondary"
                isDisabled={token.trim() === ''}
                isPending={recording.isPending}
                onPress={record}
              >
                录入
              </Button>
            </div>
          </section>
        </div>
      </SectionCard>
      <SectionCard title="SKU 级静态溯源" icon={<Boxes size={18} />}>
        <div className="flex flex-col gap-4">
          <div className="flex items-end gap-2">
            <TextInput
              className="flex flex-1 flex-col gap-1"
              label="skuId"
              value={skuId}
              onChange={setSkuId}
              onEnter={lookUpSku}
            />
            <Button
              variant="primary"
              isDisabled={skuId.trim() === ''}
              isPending={skuLookup.isPending}
              onPress={lookUpSku}
            >
              查询
            </Button>
          </div>
          {sku === null && !skuLookup.isPending ? (
            <StatePanel
              state="empty"
              title="查 SKU 的静态溯源资料"
              hint="输入 skuId 后点「查询」,以中文标签查看产地/材质/批次等出厂信息。"
            />
          ) : (
            <DataTable
              label="SKU 静态溯源资料"
              columns={SKU_COLUMNS}
              rows={rows}
              rowKey={(r) => r.field}
              loading={skuLookup.isPending}
              emptyTitle="该 SKU 暂无静态溯源资料"
              emptyHint="可在 SKU 序列化处补录产地、材质、批次等出厂溯源信息。"
            />
          )}
        </div>
      </SectionCard>
    </PageFrame>
  );
}
