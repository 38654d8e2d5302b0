import { Button } from '@heroui/react';
import { Trash2 } from 'lucide-react';
import type { ReactElement } from 'react';
import type { Condition } from '@/api/catalogue/routing';
import { Field, Select, TextInput } from '@/components/Field';
import { TagInput } from '@/components/TagInput';
import {
  BOOL_OPTIONS,
  DIMENSION_OPTIONS,
  OPERATOR_LABELS,
  dimension,
  dimensionType,
  operatorsFor,
  withDimension,
  withOperator,
} from './rules';

function listOf(value: unknown): string[] {
  return Array.isArray(value) ? value.map((v) => String(v)) : [];
}

function numberText(value: unknown): string {
  return typeof value === 'number' ? String(value) : '';
}

function numberOrNull(text: string): number | null {
  const n = Number(text);
  return text.trim() === '' || !Number.isFinite(n) ? null : n;
}

function ValueEditor({
  cond,
  onChange,
}: {
  cond: Condition;
  onChange: (value: unknown) => void;
}): ReactElement {
  const type = dimensionType(cond.dim);
  const options = dimension(cond.dim)?.options ?? [];
  if (cond.op === 'exists' || cond.op === 'not_exists')
    return <p className="pb-2 text-sm text-muted">(无需取值)</p>;
  if (type === 'bool')
    return (
      <Select
        label="取值"
        value={typeof cond.value === 'boolean' ? String(cond.value) : ''}
        options={BOOL_OPTIONS}
        onChange={(v) => {
          onChange(v === 'true');
        }}
      />
    );
  if (cond.op === 'between') {
    const pair = Array.isArray(cond.value) ? cond.value : [];
    return (
      <div className="flex items-end gap-2">
        <TextInput
          label="最小"
          type="number"
          value={numberText(pair[0])}
          onChange={(v) => {
            onChange([numberOrNull(v), pair[1] ?? null]);
          }}
        />
        <span className="pb-2 text-muted" aria-hidden="true">
          ~
        </span>
        <TextInput
          label="最大"
          type="number"
          value={numberText(pair[1])}
          onChange={(v) => {
            onChange([pair[0] ?? null, numberOrNull(v)]);
          }}
        />
      </div>
    );
  }
  if (cond.op === 'in' || cond.op === 'not_in') {
    const chosen = listOf(cond.value);
    if (type === 'enum')
      return (
        <Field label="取值">
          {(id, describedBy) => (
            <div
              id={id}
              role="group"
              aria-describedby={describedBy}
              className="flex flex-wrap gap-1.5"
            >
              {options.map((o) => {
                const on = chosen.includes(o.value);
                return (
                  <Button
                    key={o.value}
                    size="sm"
                    variant={on ? 'primary' : 'secondary'}
                    aria-pressed={on}
                    onPress={() => {
                      onChange(on ? chosen.filter((c) => c !== o.value) : [...chosen, o.value]);
                    }}
                  >
                    {o.label}
                  </Button>
                );
              })}
            </div>
          )}
        </Field>
      );
    return (
      <TagInput
        label="取值"
        value={chosen}
        placeholder="输入后回车"
        onChange={(tags) => {
          onChange(tags);
        }}
      />
    );
  }
  if (type === 'enum')
    return (
      <Select
        label="取值"
        value={typeof cond.value === 'string' ? cond.value : ''}
        options={options.map((o) => ({ value: o.value, label: o.label }))}
        onChange={(v) => {
          onChange(v);
        }}
      />
    );
  if (type === 'number')
    return (
      <TextInput
        label="取值"
        type="number"
        placeholder="数值"
        value={numberText(cond.value)}
        onChange={(v) => {
          const n = numberOrNull(v);
          onChange(n ?? undefined);
        }}
      />
    );
  return (
    <TextInput
      label="取值"
      placeholder="输入值"
      value={typeof cond.value === 'string' ? cond.value : ''}
      onChange={(v) => {
        onChange(v);
      }}
    />
  );
}

export interface ConditionRowProps {
  cond: Condition;
  onChange: (cond: Condition) => void;
  onRemove: () => void;
}

export function ConditionRow({ cond, onChange, onRemove }: ConditionRowProps): ReactElement {
  const hint = dimension(cond.dim)?.hint;
  return (
    <div
      className="grid grid-cols-1 items-end gap-2 rounded-lg border border-border p-2 md:grid-cols-[1fr_1fr_2fr_auto]"
      role="group"
      aria-label={`条件 ${dimension(cond.dim)?.label ?? cond.dim}`}
    >
      <Select
        label="维度"
        value={cond.dim}
        options={DIMENSION_OPTIONS}
        description={hint}
        onChange={(dim) => {
          onChange(withDimension(cond, dim));
        }}
      />
      <Select
        label="运算符"
        value={cond.op}
        options={operatorsFor(cond).map((op) => ({ value: op, label: OPERATOR_LABELS[op] ?? op }))}
        onChange={(op) => {
          onChange(withOperator(cond, op));
        }}
      />
      <ValueEditor
        cond={cond}
        onChange={(value) => {
          const next: Condition = { dim: cond.dim, op: cond.op };
          if (value !== undefined) next.value = value;
          onChange(next);
        }}
      />
      <Button isIconOnly size="sm" variant="ghost" aria-label="删除条件" onPress={onRemove}>
        <Trash2 size={16} aria-hidden="true" />
      </Button>
    </div>
  );
}
