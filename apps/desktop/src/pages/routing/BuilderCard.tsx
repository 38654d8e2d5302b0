import { Button, CloseButton } from '@heroui/react';
import { Plus, Save } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import type { Outcome, Rule, RulePurpose } from '@/api/catalogue/routing';
import { Select, TextInput } from '@/components/Field';
import type { SelectOption } from '@/components/Field';
import { SectionCard } from '@/components/SectionCard';
import { OutcomeEditor } from './OutcomeEditor';
import { RuleSection } from './RuleSection';
import { PURPOSE_LABELS, newRule } from './rules';

export interface BuilderForm {
  name: string;
  purpose: RulePurpose;
  rules: Rule[];
  fallback: Outcome;
}

export interface Editing {
  id: string;
  name: string;
  status: string;
}

export interface BuilderCardProps {
  form: BuilderForm;
  onChange: (form: BuilderForm) => void;
  editing: Editing | null;
  onLeaveEdit: () => void;
  onSave: () => void;
  saving: boolean;
  experiences: readonly SelectOption[];
  campaigns: readonly SelectOption[];
}

const PURPOSE_OPTIONS = (['scan_routing', 'redemption'] as const).map((p) => ({
  value: p,
  label: PURPOSE_LABELS[p],
}));

export function BuilderCard(props: BuilderCardProps): ReactElement {
  const { form, onChange, editing } = props;
  // Rules are open until closed; a new rule comes open.
  const [closed, setClosed] = useState<ReadonlySet<string>>(new Set());
  const setRules = (rules: Rule[]): void => {
    onChange({ ...form, rules });
  };
  const move = (i: number, by: -1 | 1): void => {
    const j = i + by;
    const next = [...form.rules];
    const a = next[i];
    const b = next[j];
    if (!a || !b) return;
    next[i] = b;
    next[j] = a;
    setRules(next);
  };
  return (
    <SectionCard title={editing ? '编辑规则集' : '新建规则集'}>
      <div className="flex flex-col gap-4">
        <div className="grid gap-3 md:grid-cols-2">
          <TextInput
            label="规则集名称"
            value={form.name}
            placeholder="规则集名称"
            onChange={(name) => {
              onChange({ ...form, name });
            }}
          />
          <Select
            label="用途"
            value={form.purpose}
            options={PURPOSE_OPTIONS}
            onChange={(purpose) => {
              onChange({ ...form, purpose: purpose as RulePurpose });
            }}
          />
        </div>
        {editing && (
          <div
            className="flex items-start gap-2 rounded-lg bg-warning-soft p-3 text-sm text-warning-soft-foreground"
            role="status"
          >
            <p className="flex-1">
              正在<strong>原地编辑</strong>「{editing.name}」;保存将更新该规则集本身。
              {editing.status === 'published' && (
                <strong>已发布的规则改完需重新发布才生效。</strong>
              )}
            </p>
            <CloseButton aria-label="退出编辑" onPress={props.onLeaveEdit} />
          </div>
        )}

        {form.rules.length === 0 ? (
          <div className="flex flex-col items-start gap-2 rounded-lg border border-dashed border-border p-4 text-sm text-muted">
            <p>
              还没有规则。命中规则按从上到下顺序匹配,第一条命中即生效;都不命中走下方「兜底动作」。
            </p>
            <Button
              size="sm"
              variant="secondary"
              onPress={() => {
                setRules([newRule()]);
              }}
            >
              <Plus size={14} aria-hidden="true" />
              添加规则
            </Button>
          </div>
        ) : (
          <div className="flex flex-col gap-3">
            {form.rules.map((rule, i) => (
              <RuleSection
                key={rule.id}
                rule={rule}
                index={i}
                count={form.rules.length}
                purpose={form.purpose}
                expanded={!closed.has(rule.id)}
                onToggle={() => {
                  const next = new Set(closed);
                  if (next.has(rule.id)) next.delete(rule.id);
                  else next.add(rule.id);
                  setClosed(next);
                }}
                onChange={(r) => {
                  setRules(form.rules.map((x, k) => (k === i ? r : x)));
                }}
                onMove={(by) => {
                  move(i, by);
                }}
                onRemove={() => {
                  setRules(form.rules.filter((_, k) => k !== i));
                }}
                experiences={props.experiences}
                campaigns={props.campaigns}
              />
            ))}
            <div>
              <Button
                size="sm"
                variant="secondary"
                onPress={() => {
                  setRules([...form.rules, newRule()]);
                }}
              >
                <Plus size={14} aria-hidden="true" />
                添加规则
              </Button>
            </div>
          </div>
        )}

        <div
          className="flex flex-col gap-2 rounded-lg border border-border p-3"
          role="group"
          aria-label="兜底动作"
        >
          <p className="text-sm font-semibold">兜底动作(都不命中时)</p>
          <p className="text-xs text-muted">必填 · fail-safe:任何流量最终都有归宿。</p>
          <OutcomeEditor
            purpose={form.purpose}
            outcome={form.fallback}
            context="兜底"
            experiences={props.experiences}
            campaigns={props.campaigns}
            onChange={(fallback) => {
              onChange({ ...form, fallback });
            }}
          />
        </div>

        <div>
          <Button variant="primary" isPending={props.saving} onPress={props.onSave}>
            <Save size={16} aria-hidden="true" />
            {editing ? '保存修改' : '保存为草稿'}
          </Button>
        </div>
      </div>
    </SectionCard>
  );
}
