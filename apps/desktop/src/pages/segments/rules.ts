// The segment rule editor's form, the rules it sends and their one-line text.
import type { AttrCondition, SegmentRules } from '@/api/catalogue/profiles';
import { formatValue } from '@/components/format';

export type RuleOp = 'eq' | 'ne' | 'gt' | 'gte' | 'lt' | 'lte' | 'in' | 'contains' | 'exists';

export interface OperatorInfo {
  op: RuleOp;
  label: string;
  symbol: string;
}

/** In the order offered. */
export const OPERATORS: readonly OperatorInfo[] = [
  { op: 'eq', label: '等于', symbol: '=' },
  { op: 'ne', label: '不等于', symbol: '≠' },
  { op: 'gt', label: '大于', symbol: '>' },
  { op: 'gte', label: '大于等于', symbol: '≥' },
  { op: 'lt', label: '小于', symbol: '<' },
  { op: 'lte', label: '小于等于', symbol: '≤' },
  { op: 'in', label: '属于(多值)', symbol: '∈' },
  { op: 'contains', label: '数组包含', symbol: '⊇' },
  { op: 'exists', label: '字段存在', symbol: '存在' },
];

export const COMMON_RFM_TAGS = ['R5', 'R4', 'F5', 'F4', 'M5', 'M4', 'vip', 'at_risk'] as const;

export interface ConditionForm {
  path: string;
  op: RuleOp;
  /** As typed; a list is one text of values separated by commas. */
  value: string;
}

export interface RuleForm {
  all: string[];
  any: string[];
  none: string[];
  conditions: ConditionForm[];
}

export const EMPTY_FORM: RuleForm = { all: [], any: [], none: [], conditions: [] };

export function emptyCondition(): ConditionForm {
  return { path: '', op: 'eq', value: '' };
}

const COMPARISONS: ReadonlySet<RuleOp> = new Set(['gt', 'gte', 'lt', 'lte']);
const DECIMAL = /^-?\d+(\.\d+)?$/;

function operator(op: string): OperatorInfo | undefined {
  return OPERATORS.find((o) => o.op === op);
}

function isOp(op: unknown): op is RuleOp {
  return typeof op === 'string' && operator(op) !== undefined;
}

/** A rule value as text; list items joined by ", ". */
function textOf(value: unknown): string {
  if (Array.isArray(value)) return value.map((v) => textOf(v)).join(', ');
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  return value === undefined || value === null ? '' : formatValue(value);
}

function strings(list: unknown): string[] {
  return Array.isArray(list) ? list.filter((t): t is string => typeof t === 'string') : [];
}

/** The editor's texts for stored rules; a stored list value is shown joined by ", ". */
export function formFromRules(rules: SegmentRules | undefined): RuleForm {
  const tags = rules?.tags ?? {};
  return {
    all: strings(tags.all),
    any: strings(tags.any),
    none: strings(tags.none),
    conditions: (Array.isArray(rules?.attrs) ? rules.attrs : []).map((c) => ({
      path: typeof c.path === 'string' ? c.path : '',
      op: isOp(c.op) ? c.op : 'eq',
      value: textOf(c.value),
    })),
  };
}

/** Adds a common tag to "any" unless it is there already. */
export function withCommonTag(form: RuleForm, tag: string): RuleForm {
  return form.any.includes(tag) ? form : { ...form, any: [...form.any, tag] };
}

function cleaned(tags: readonly string[]): string[] {
  return tags.map((t) => t.trim()).filter((t) => t !== '');
}

function scalar(text: string): string | number {
  return DECIMAL.test(text) ? Number(text) : text;
}

export interface BuiltRules {
  rules: SegmentRules;
  /** Set when the form cannot be sent; `rules` then still serves the preview. */
  error?: string;
}

/** The rules the form stands for, as they are sent. */
export function buildRules(form: RuleForm): BuiltRules {
  const rules: SegmentRules = {};
  const tags: NonNullable<SegmentRules['tags']> = {};
  for (const key of ['all', 'any', 'none'] as const) {
    const list = cleaned(form[key]);
    if (list.length > 0) tags[key] = list;
  }
  if (Object.keys(tags).length > 0) rules.tags = tags;

  let error: string | undefined;
  const attrs: AttrCondition[] = [];
  for (const c of form.conditions) {
    const path = c.path.trim();
    if (path === '') continue;
    const text = c.value.trim();
    const condition: AttrCondition = { path, op: c.op };
    if (c.op === 'in') {
      condition.value = text
        .split(',')
        .map((p) => p.trim())
        .filter((p) => p !== '')
        .map(scalar);
    } else if (COMPARISONS.has(c.op)) {
      if (text !== '') {
        const n = Number(text);
        if (Number.isFinite(n)) {
          condition.value = n;
        } else {
          condition.value = text;
          error ??= `属性条件「${path}」的「${operator(c.op)?.label ?? c.op}」需要数字值`;
        }
      }
    } else if (c.op !== 'exists') {
      condition.value = text === '' ? '' : scalar(text);
    }
    attrs.push(condition);
  }
  if (attrs.length > 0) rules.attrs = attrs;
  return error === undefined ? { rules } : { rules, error };
}

/** One line for rules: "含全部[a/b] · 任一含[c] · 排除[d] · path ≥ 3", or "无规则(全体)". */
export function ruleText(rules: SegmentRules | undefined): string {
  const parts: string[] = [];
  const tags = rules?.tags ?? {};
  const lists: [unknown, string][] = [
    [tags.all, '含全部'],
    [tags.any, '任一含'],
    [tags.none, '排除'],
  ];
  for (const [list, label] of lists) {
    const shown = strings(list);
    if (shown.length > 0) parts.push(`${label}[${shown.join('/')}]`);
  }
  for (const c of Array.isArray(rules?.attrs) ? rules.attrs : []) {
    if (c.op === 'exists') parts.push(`${c.path} 存在`);
    else parts.push(`${c.path} ${operator(c.op)?.symbol ?? c.op} ${textOf(c.value)}`);
  }
  return parts.length > 0 ? parts.join(' · ') : '无规则(全体)';
}
