import { Button, Chip } from '@heroui/react';
import { Archive, Pencil, Play, Plus, Rocket } from 'lucide-react';
import type { ReactElement } from 'react';
import type { RuleSet, SimulationResult } from '@/api/catalogue/routing';
import { DataTable } from '@/components/DataTable';
import type { DataColumn } from '@/components/DataTable';
import { SectionCard } from '@/components/SectionCard';
import { StatePanel } from '@/components/StatePanel';
import { StatusChip } from '@/components/StatusChip';
import { SampleCard } from './SampleCard';
import {
  contextChips,
  isReadOnly,
  newSample,
  outcomeSummary,
  outcomeTone,
  purposeLabel,
  ruleSetStatus,
} from './rules';
import type { Sample } from './rules';

export interface SimulationView {
  results: readonly SimulationResult[];
  running: boolean;
  error: string | null;
  onRetry: () => void;
}

export interface RuleSetsCardProps {
  sets: readonly RuleSet[];
  loading: boolean;
  selected: RuleSet | null;
  onSelect: (id: string) => void;
  onEdit: (set: RuleSet) => void;
  onPublish: (set: RuleSet) => void;
  onArchive: (set: RuleSet) => void;
  canWrite: boolean;
  canManage: boolean;
  busy: boolean;
  samples: readonly Sample[];
  onSamples: (samples: Sample[]) => void;
  onSimulate: () => void;
  simulation: SimulationView;
}

type Row = SimulationResult & { key: string };

const COLUMNS: readonly DataColumn<Row>[] = [
  {
    key: 'context',
    label: '访客维度',
    render: (r) => {
      const chips = contextChips(r.context);
      return (
        <div className="flex flex-wrap gap-1">
          {chips.length === 0 ? (
            <span className="text-muted">(空)</span>
          ) : (
            chips.map((c) => (
              <Chip key={c} size="sm" variant="secondary">
                {c}
              </Chip>
            ))
          )}
        </div>
      );
    },
  },
  {
    key: 'matchedRuleId',
    label: '命中规则',
    render: (r) => <span className="font-mono text-xs">{r.matchedRuleId ?? '兜底'}</span>,
  },
  {
    key: 'outcome',
    label: '落地动作',
    render: (r) => (
      <Chip size="sm" color={outcomeTone(r.outcome.kind)}>
        {outcomeSummary(r.outcome)}
      </Chip>
    ),
  },
];

export function RuleSetsCard(props: RuleSetsCardProps): ReactElement {
  const { sets, selected, samples, onSamples, simulation } = props;
  const readOnly = selected ? isReadOnly(selected) : false;
  const archived = selected?.status === 'archived';
  return (
    <SectionCard title="规则集 · 模拟预览">
      <div className="flex flex-col gap-4">
        {props.loading ? (
          <StatePanel state="loading" />
        ) : sets.length === 0 ? (
          <p className="text-sm text-muted">还没有规则集,先在左侧创建一个。</p>
        ) : (
          <div role="radiogroup" aria-label="规则集" className="flex flex-col gap-1.5">
            {sets.map((s) => {
              const on = s.id === selected?.id;
              const status = ruleSetStatus(s.status);
              return (
                <button
                  key={s.id}
                  type="button"
                  role="radio"
                  aria-checked={on}
                  className={`flex flex-wrap items-center gap-2 rounded-lg border p-2 text-left text-sm ${
                    on ? 'border-accent bg-accent/10' : 'border-border'
                  }`}
                  onClick={() => {
                    props.onSelect(s.id);
                  }}
                >
                  <span className="font-medium">{s.name}</span>
                  <Chip size="sm" variant="secondary">
                    {purposeLabel(s.purpose)}
                  </Chip>
                  <Chip size="sm" color={status.color}>
                    {`${status.label} v${String(s.version)}`}
                  </Chip>
                </button>
              );
            })}
          </div>
        )}

        {selected && (
          <div className="flex flex-col gap-2 rounded-lg border border-border p-3">
            <div className="flex flex-wrap items-center gap-2">
              <span className="font-semibold">{selected.name}</span>
              <StatusChip status={ruleSetStatus(selected.status)} />
            </div>
            {readOnly ? (
              <p className="text-sm text-muted">
                该规则集由「准入门禁」策略生成,此处只读;请在准入门禁页修改并发布。
              </p>
            ) : (
              <div className="flex flex-wrap gap-2">
                <span title="载入左侧构建器,原地编辑该规则集">
                  <Button
                    size="sm"
                    variant="secondary"
                    isDisabled={!props.canWrite || archived}
                    onPress={() => {
                      props.onEdit(selected);
                    }}
                  >
                    <Pencil size={14} aria-hidden="true" />
                    编辑
                  </Button>
                </span>
                <Button
                  size="sm"
                  variant="primary"
                  isDisabled={!props.canManage || archived || props.busy}
                  onPress={() => {
                    props.onPublish(selected);
                  }}
                >
                  <Rocket size={14} aria-hidden="true" />
                  发布上线
                </Button>
                <span title="归档下线该规则集的 KV 投影">
                  <Button
                    size="sm"
                    variant="danger-soft"
                    isDisabled={!props.canManage || archived || props.busy}
                    onPress={() => {
                      props.onArchive(selected);
                    }}
                  >
                    <Archive size={14} aria-hidden="true" />
                    归档
                  </Button>
                </span>
              </div>
            )}
          </div>
        )}

        <div className="flex flex-col gap-2">
          <p className="text-sm text-muted">构造几个样本访客,预览他们会被分流到哪。</p>
          {samples.map((s, i) => (
            <SampleCard
              key={s.uid}
              sample={s}
              index={i}
              onChange={(next) => {
                onSamples(samples.map((x) => (x.uid === s.uid ? next : x)));
              }}
              onRemove={() => {
                onSamples(samples.filter((x) => x.uid !== s.uid));
              }}
            />
          ))}
          <div className="flex flex-wrap gap-2">
            <Button
              size="sm"
              variant="secondary"
              onPress={() => {
                onSamples([...samples, newSample(samples.length)]);
              }}
            >
              <Plus size={14} aria-hidden="true" />
              添加样本访客
            </Button>
            <Button
              size="sm"
              variant="primary"
              isDisabled={!selected || samples.length === 0}
              isPending={simulation.running}
              onPress={props.onSimulate}
            >
              <Play size={14} aria-hidden="true" />
              模拟分流
            </Button>
          </div>
        </div>

        <DataTable
          label="模拟分流结果"
          columns={COLUMNS}
          rows={simulation.results.map((r, i) => ({ ...r, key: String(i) }))}
          rowKey={(r) => r.key}
          loading={simulation.running}
          error={simulation.error}
          onRetry={simulation.onRetry}
          emptyTitle="无模拟结果"
          emptyHint="调整样本访客后再次「模拟分流」。"
          compact
        />
      </div>
    </SectionCard>
  );
}
