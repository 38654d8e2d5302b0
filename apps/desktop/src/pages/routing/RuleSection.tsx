import { Button, Chip } from '@heroui/react';
import { ArrowDown, ArrowUp, ChevronDown, ChevronRight, Plus, Trash2 } from 'lucide-react';
import { useId } from 'react';
import type { ReactElement } from 'react';
import type { Rule, RulePurpose } from '@/api/catalogue/routing';
import { TextInput } from '@/components/Field';
import type { SelectOption } from '@/components/Field';
import { ConditionRow } from './ConditionRow';
import { OutcomeEditor } from './OutcomeEditor';
import { newCondition, ruleSubtitle } from './rules';

export interface RuleSectionProps {
  rule: Rule;
  index: number;
  count: number;
  purpose: RulePurpose;
  expanded: boolean;
  onToggle: () => void;
  onChange: (rule: Rule) => void;
  onMove: (by: -1 | 1) => void;
  onRemove: () => void;
  experiences: readonly SelectOption[];
  campaigns: readonly SelectOption[];
}

export function RuleSection(props: RuleSectionProps): ReactElement {
  const { rule, index, onChange } = props;
  const panel = useId();
  const title = rule.desc?.trim() ? rule.desc : '未命名规则';
  const n = index + 1;
  return (
    <section
      className="flex flex-col rounded-lg border border-border"
      aria-label={`第 ${String(n)} 条规则`}
    >
      <button
        type="button"
        className="flex w-full items-start gap-2 p-3 text-left"
        aria-expanded={props.expanded}
        aria-controls={panel}
        onClick={props.onToggle}
      >
        {props.expanded ? (
          <ChevronDown size={16} className="mt-1 shrink-0" aria-hidden="true" />
        ) : (
          <ChevronRight size={16} className="mt-1 shrink-0" aria-hidden="true" />
        )}
        <span className="flex min-w-0 flex-col gap-0.5">
          <span className="flex flex-wrap items-center gap-2">
            <Chip size="sm" color="accent" variant="soft">{`第 ${String(n)} 条`}</Chip>
            <span className="font-medium">{title}</span>
          </span>
          <span className="text-xs text-muted">{ruleSubtitle(rule)}</span>
        </span>
      </button>
      {props.expanded && (
        <div id={panel} className="flex flex-col gap-3 border-t border-border p-3">
          <div className="flex flex-wrap gap-2">
            <Button
              size="sm"
              variant="tertiary"
              isDisabled={index === 0}
              onPress={() => {
                props.onMove(-1);
              }}
            >
              <ArrowUp size={14} aria-hidden="true" />
              上移
            </Button>
            <Button
              size="sm"
              variant="tertiary"
              isDisabled={index === props.count - 1}
              onPress={() => {
                props.onMove(1);
              }}
            >
              <ArrowDown size={14} aria-hidden="true" />
              下移
            </Button>
            <Button size="sm" variant="danger-soft" onPress={props.onRemove}>
              <Trash2 size={14} aria-hidden="true" />
              删除规则
            </Button>
          </div>
          <TextInput
            label="规则名称"
            value={rule.desc ?? ''}
            placeholder="给这条规则起个名,如「美国 iOS 新客 → 体验A」"
            onChange={(desc) => {
              onChange({ ...rule, desc });
            }}
          />
          <div className="flex flex-col gap-2">
            <div className="flex items-center gap-2">
              <span className="text-sm font-medium" id={`${panel}-match`}>
                当满足
              </span>
              <div role="group" aria-labelledby={`${panel}-match`} className="flex gap-1">
                {(
                  [
                    ['all', '全部条件'],
                    ['any', '任一条件'],
                  ] as const
                ).map(([match, label]) => (
                  <Button
                    key={match}
                    size="sm"
                    variant={rule.match === match ? 'primary' : 'secondary'}
                    aria-pressed={rule.match === match}
                    onPress={() => {
                      onChange({ ...rule, match });
                    }}
                  >
                    {label}
                  </Button>
                ))}
              </div>
            </div>
            {rule.conditions.map((cond, j) => (
              <ConditionRow
                // Conditions have no id of their own; a row is its place.
                key={j}
                cond={cond}
                onChange={(next) => {
                  onChange({
                    ...rule,
                    conditions: rule.conditions.map((c, k) => (k === j ? next : c)),
                  });
                }}
                onRemove={() => {
                  onChange({ ...rule, conditions: rule.conditions.filter((_, k) => k !== j) });
                }}
              />
            ))}
            {rule.conditions.length === 0 && (
              <p className="rounded-md bg-warning-soft px-2 py-1 text-sm text-warning-soft-foreground">
                无条件 = 全部命中(catch-all),请确认这是想要的。
              </p>
            )}
            <div>
              <Button
                size="sm"
                variant="secondary"
                onPress={() => {
                  onChange({ ...rule, conditions: [...rule.conditions, newCondition()] });
                }}
              >
                <Plus size={14} aria-hidden="true" />
                添加条件
              </Button>
            </div>
          </div>
          <OutcomeEditor
            purpose={props.purpose}
            outcome={rule.outcome}
            context={`第 ${String(n)} 条`}
            experiences={props.experiences}
            campaigns={props.campaigns}
            onChange={(outcome) => {
              onChange({ ...rule, outcome });
            }}
          />
        </div>
      )}
    </section>
  );
}
