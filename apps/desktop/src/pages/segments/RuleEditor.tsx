import { Button, Chip } from '@heroui/react';
import { Plus, Trash2 } from 'lucide-react';
import type { ReactElement } from 'react';
import { Select, TextInput } from '@/components/Field';
import { TagInput } from '@/components/TagInput';
import { TipButton } from './TipButton';
import { COMMON_RFM_TAGS, OPERATORS, emptyCondition, withCommonTag } from './rules';
import type { ConditionForm, RuleForm, RuleOp } from './rules';

export interface RuleEditorProps {
  value: RuleForm;
  onChange: (form: RuleForm) => void;
  isDisabled?: boolean;
}

const TAG_LISTS = [
  { key: 'all', label: '含全部标签(AND)' },
  { key: 'any', label: '任一标签(OR)' },
  { key: 'none', label: '排除标签(NOT)' },
] as const;

const OPERATOR_OPTIONS = OPERATORS.map((o) => ({ value: o.op, label: o.label }));

/** Tag lists and attribute conditions of one segment. */
export function RuleEditor({ value, onChange, isDisabled = false }: RuleEditorProps): ReactElement {
  const setCondition = (index: number, next: Partial<ConditionForm>): void => {
    onChange({
      ...value,
      conditions: value.conditions.map((c, i) => (i === index ? { ...c, ...next } : c)),
    });
  };
  return (
    <div className="flex flex-col gap-4">
      {TAG_LISTS.map((list) => (
        <div key={list.key} className="flex flex-col gap-1">
          <span className="text-sm font-medium">{list.label}</span>
          <TagInput
            label={list.label}
            placeholder="回车/逗号添加"
            value={value[list.key]}
            isDisabled={isDisabled}
            onChange={(tags) => {
              onChange({ ...value, [list.key]: tags });
            }}
          />
        </div>
      ))}
      <div className="flex flex-wrap items-center gap-2 text-sm">
        <span className="text-muted">常用 RFM 标签:</span>
        {COMMON_RFM_TAGS.map((tag) => (
          <button
            key={tag}
            type="button"
            disabled={isDisabled}
            aria-label={`添加常用标签 ${tag}`}
            onClick={() => {
              onChange(withCommonTag(value, tag));
            }}
          >
            <Chip size="sm" variant="soft" color="accent">
              {tag}
            </Chip>
          </button>
        ))}
      </div>
      <div className="flex flex-col gap-2">
        <div className="flex items-center justify-between">
          <span className="text-sm font-medium">属性条件(profile.attrs,全部 AND)</span>
          <Button
            size="sm"
            variant="tertiary"
            isDisabled={isDisabled}
            onPress={() => {
              onChange({ ...value, conditions: [...value.conditions, emptyCondition()] });
            }}
          >
            <Plus size={14} aria-hidden="true" /> 加条件
          </Button>
        </div>
        {value.conditions.length === 0 ? (
          <p className="text-sm text-muted">无属性条件,仅按标签匹配。</p>
        ) : (
          <ul aria-label="属性条件" className="flex flex-col gap-2">
            {value.conditions.map((c, i) => (
              <li key={i} className="grid grid-cols-[2fr_1.4fr_2fr_auto] items-end gap-2">
                <TextInput
                  label="字段路径"
                  placeholder="字段如 lastBasket.itemCount"
                  value={c.path}
                  isDisabled={isDisabled}
                  onChange={(path) => {
                    setCondition(i, { path });
                  }}
                />
                <Select
                  label="运算符"
                  value={c.op}
                  options={OPERATOR_OPTIONS}
                  isDisabled={isDisabled}
                  onChange={(op) => {
                    setCondition(i, { op: op as RuleOp });
                  }}
                />
                {c.op === 'exists' ? (
                  <span />
                ) : (
                  <TextInput
                    label="值"
                    placeholder={c.op === 'in' ? '逗号分隔' : '值'}
                    value={c.value}
                    isDisabled={isDisabled}
                    onChange={(v) => {
                      setCondition(i, { value: v });
                    }}
                  />
                )}
                <TipButton
                  tip="删除条件"
                  aria-label="删除属性条件"
                  isDisabled={isDisabled}
                  onPress={() => {
                    onChange({ ...value, conditions: value.conditions.filter((_, j) => j !== i) });
                  }}
                >
                  <Trash2 size={14} aria-hidden="true" />
                </TipButton>
              </li>
            ))}
          </ul>
        )}
      </div>
    </div>
  );
}
