import type {
  Condition,
  Outcome,
  Rule,
  RulePurpose,
  RuleSet,
  VisitorContext,
} from '@/api/catalogue/routing';
import type { ChipColor, StatusMeta } from '@/components/status';
import { lookupStatus } from '@/components/status';

// The routing page's rules: dimensions and operators, outcome kinds per
// purpose, the shape checks run before saving, and how samples become the
// contexts the backend simulates.

export type ValueType = 'bool' | 'number' | 'enum' | 'text';

export interface DimOption {
  value: string;
  label: string;
  color?: ChipColor;
}

export interface Dimension {
  key: string;
  label: string;
  group: string;
  type: ValueType;
  options?: readonly DimOption[];
  hint?: string;
}

const COUNTRIES: readonly DimOption[] = [
  { value: 'US', label: '美国 US' },
  { value: 'CA', label: '加拿大 CA' },
  { value: 'MX', label: '墨西哥 MX' },
  { value: 'GB', label: '英国 GB' },
  { value: 'DE', label: '德国 DE' },
  { value: 'FR', label: '法国 FR' },
  { value: 'JP', label: '日本 JP' },
  { value: 'AU', label: '澳大利亚 AU' },
  { value: 'CN', label: '中国 CN' },
];

const WEEKDAYS = ['周日', '周一', '周二', '周三', '周四', '周五', '周六'];

export const DIMENSIONS: readonly Dimension[] = [
  {
    key: 'geo.country',
    label: '国家/地区',
    group: '地域',
    type: 'enum',
    options: COUNTRIES,
    hint: 'IP 即时解析,无需 GPS',
  },
  { key: 'geo.region', label: '省/州', group: '地域', type: 'text' },
  {
    key: 'lang',
    label: '浏览器语言',
    group: '地域',
    type: 'enum',
    options: [
      { value: 'en', label: '英语' },
      { value: 'zh', label: '中文' },
      { value: 'es', label: '西班牙语' },
      { value: 'de', label: '德语' },
      { value: 'fr', label: '法语' },
      { value: 'ja', label: '日语' },
      { value: 'pt', label: '葡萄牙语' },
      { value: 'it', label: '意大利语' },
    ],
    hint: '按语言分流到不同语言版本落地(边缘从 Accept-Language 取主语言)',
  },
  {
    key: 'device.type',
    label: '设备类型',
    group: '设备',
    type: 'enum',
    options: [
      { value: 'mobile', label: '手机' },
      { value: 'desktop', label: '桌面' },
      { value: 'tablet', label: '平板' },
    ],
  },
  {
    key: 'device.os',
    label: '操作系统',
    group: '设备',
    type: 'enum',
    options: [
      { value: 'ios', label: 'iOS' },
      { value: 'android', label: 'Android' },
      { value: 'windows', label: 'Windows' },
      { value: 'macos', label: 'macOS' },
      { value: 'other', label: '其他' },
    ],
  },
  { key: 'device.browser', label: '浏览器', group: '设备', type: 'text' },
  { key: 'device.isWechat', label: '是否微信内', group: '设备', type: 'bool' },
  { key: 'time.hourOfDay', label: '当日小时(0-23)', group: '时间', type: 'number' },
  {
    key: 'time.dayOfWeek',
    label: '星期',
    group: '时间',
    type: 'enum',
    options: WEEKDAYS.map((label, i) => ({ value: String(i), label })),
  },
  {
    key: 'verify.verdict',
    label: '验真结果',
    group: '验真/风险',
    type: 'enum',
    options: [
      { value: 'genuine', label: '正品', color: 'success' },
      { value: 'already_active', label: '已激活', color: 'accent' },
      { value: 'suspicious', label: '疑似', color: 'warning' },
      { value: 'invalid', label: '无效', color: 'danger' },
    ],
    hint: 'D22 四态色语言',
  },
  {
    key: 'risk.tier',
    label: '风险等级',
    group: '验真/风险',
    type: 'enum',
    options: [
      { value: 'low', label: '低', color: 'success' },
      { value: 'medium', label: '中', color: 'warning' },
      { value: 'high', label: '高', color: 'danger' },
    ],
  },
  { key: 'visitor.firstScan', label: '是否首次扫码', group: '访客', type: 'bool' },
  {
    key: 'visitor.visitCount',
    label: '累计访问次数',
    group: '访客',
    type: 'number',
    hint: '硬封顶走权威计数 DO',
  },
  { key: 'visitor.segmentHint', label: '分群提示', group: '访客', type: 'text' },
  {
    key: 'ip',
    label: 'IP 地址',
    group: '网络',
    type: 'text',
    hint: '黑白名单常用 在列表中/不在列表中',
  },
];

/** The dimensions as select options, under their groups. */
export const DIMENSION_OPTIONS = DIMENSIONS.map((d) => ({
  value: d.key,
  label: d.label,
  group: d.group,
}));

export const BOOL_OPTIONS = [
  { value: 'true', label: '是' },
  { value: 'false', label: '否' },
];

/** The groups in the order of their first dimension. */
export const DIMENSION_GROUPS: readonly string[] = [...new Set(DIMENSIONS.map((d) => d.group))];

export function dimension(key: string): Dimension | undefined {
  return DIMENSIONS.find((d) => d.key === key);
}

/** A key the table does not know is edited as text. */
export function dimensionType(key: string): ValueType {
  return dimension(key)?.type ?? 'text';
}

export const OPERATOR_LABELS: Readonly<Record<string, string>> = {
  eq: '等于',
  ne: '不等于',
  in: '在列表中',
  not_in: '不在列表中',
  gt: '大于',
  gte: '大于等于',
  lt: '小于',
  lte: '小于等于',
  between: '介于',
  exists: '存在',
  not_exists: '不存在',
  cidr: '在 CIDR 段',
  not_cidr: '不在 CIDR 段',
  contains: '含关键词',
  not_contains: '不含关键词',
};

export const OPERATORS_BY_TYPE: Readonly<Record<ValueType, readonly string[]>> = {
  bool: ['eq', 'ne', 'exists'],
  number: ['eq', 'ne', 'gt', 'gte', 'lt', 'lte', 'between', 'exists'],
  enum: ['eq', 'ne', 'in', 'not_in', 'exists'],
  text: ['eq', 'ne', 'in', 'not_in', 'exists'],
};

/** The operators offered for a condition: its type's, plus the one it has when that is another. */
export function operatorsFor(cond: Condition): readonly string[] {
  const offered = OPERATORS_BY_TYPE[dimensionType(cond.dim)];
  return offered.includes(cond.op) || !(cond.op in OPERATOR_LABELS)
    ? offered
    : [...offered, cond.op];
}

/** Another dimension keeps the operator when its type allows it, and always clears the value. */
export function withDimension(cond: Condition, dim: string): Condition {
  const offered = OPERATORS_BY_TYPE[dimensionType(dim)];
  const op = offered.includes(cond.op) ? cond.op : (offered[0] ?? 'eq');
  return { dim, op };
}

/** Another operator clears the value. */
export function withOperator(cond: Condition, op: string): Condition {
  return { dim: cond.dim, op };
}

export const PURPOSE_LABELS: Readonly<Record<RulePurpose, string>> = {
  scan_routing: '扫码分流',
  access_gate: '准入门禁',
  redemption: '兑换策略',
};

export function purposeLabel(purpose: string): string {
  return Object.hasOwn(PURPOSE_LABELS, purpose) ? PURPOSE_LABELS[purpose as RulePurpose] : purpose;
}

export const PURPOSE_KINDS: Readonly<Record<RulePurpose, readonly string[]>> = {
  scan_routing: ['experience', 'redirect', 'campaign', 'ai_decide'],
  access_gate: ['allow', 'deny', 'challenge'],
  redemption: ['catalog_item', 'price_override', 'deny', 'challenge', 'allow'],
};

export function isPurpose(value: unknown): value is RulePurpose {
  return typeof value === 'string' && Object.hasOwn(PURPOSE_KINDS, value);
}

export const OUTCOME_LABELS: Readonly<Record<string, string>> = {
  experience: '展示落地体验',
  redirect: '跳转外链',
  deny: '拒绝/拦截',
  challenge: '验证挑战',
  allow: '放行',
  campaign: '进入营销活动',
  catalog_item: '指定兑换品',
  price_override: '积分改价',
  ai_decide: 'AI 实时决策',
};

function text(value: unknown): string | undefined {
  if (typeof value === 'string' && value !== '') return value;
  if (typeof value === 'number') return String(value);
  return undefined;
}

/** Its label and, after " · ", the first of `ref`, `url`, `itemId` that is there. */
export function outcomeSummary(outcome: Outcome | undefined | null): string {
  if (!outcome || typeof outcome.kind !== 'string' || outcome.kind === '') return '未设置动作';
  const label = OUTCOME_LABELS[outcome.kind] ?? outcome.kind;
  const detail = text(outcome.ref) ?? text(outcome.url) ?? text(outcome.itemId);
  return detail === undefined ? label : `${label} · ${detail}`;
}

/** The colour of an outcome in the simulation's results. */
export function outcomeTone(kind: string | undefined): ChipColor {
  switch (kind) {
    case 'experience':
    case 'allow':
      return 'success';
    case 'deny':
      return 'danger';
    case 'challenge':
      return 'warning';
    case 'redirect':
    case 'campaign':
      return 'accent';
    default:
      return 'default';
  }
}

const STATUSES: Readonly<Record<string, StatusMeta>> = {
  published: { label: '已发布', color: 'success' },
  archived: { label: '已归档', color: 'default' },
};

export function ruleSetStatus(status: string): StatusMeta {
  return Object.hasOwn(STATUSES, status)
    ? lookupStatus(STATUSES, status, 'warning')
    : { label: '草稿', color: 'warning' };
}

/** The gate's own sets are made from its policy; here they are shown, never changed. */
export function isReadOnly(set: Pick<RuleSet, 'purpose'>): boolean {
  return set.purpose === 'access_gate';
}

let counter = 0;

/** "r_" + the time in base 36 + "_" + a running counter in base 36. */
export function newRuleId(now: number = Date.now()): string {
  counter += 1;
  return `r_${now.toString(36)}_${counter.toString(36)}`;
}

export function newRule(): Rule {
  return { id: newRuleId(), match: 'all', conditions: [], outcome: { kind: 'experience' } };
}

export function newCondition(): Condition {
  return { dim: 'geo.country', op: 'eq' };
}

/** The subtitle of a rule's section. */
export function ruleSubtitle(rule: Rule): string {
  const when =
    rule.conditions.length === 0
      ? '无条件(全部命中)'
      : `${String(rule.conditions.length)} 个条件 · ${rule.match === 'any' ? '任一满足' : '全部满足'}`;
  return `${when} → ${outcomeSummary(rule.outcome)}`;
}

// ---- validation ---------------------------------------------------------

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

function present(v: unknown): boolean {
  return v !== undefined && v !== null;
}

function hasKind(outcome: unknown): boolean {
  return isObject(outcome) && typeof outcome.kind === 'string' && outcome.kind !== '';
}

function shown(v: unknown): string {
  if (typeof v === 'string') return v;
  if (v === undefined || v === null) return 'undefined';
  return JSON.stringify(v);
}

function checkOutcome(
  outcome: unknown,
  path: string,
  purpose: RulePurpose | null,
  errors: string[],
): void {
  if (!hasKind(outcome)) {
    errors.push(`${path}:outcome 缺 kind`);
    return;
  }
  const kind = (outcome as { kind: string }).kind;
  if (purpose && !PURPOSE_KINDS[purpose].includes(kind))
    errors.push(`${path}:outcome.kind=${kind} 不属于 purpose=${purpose} 的允许子集`);
}

/** Every shape error of a rule set as sent, in the backend's words; empty when sound. */
export function validateRuleSet(set: unknown): string[] {
  if (!isObject(set)) return ['ruleset 必须是对象'];
  const errors: string[] = [];
  const purpose = isPurpose(set.purpose) ? set.purpose : null;
  if (!purpose) errors.push(`非法 purpose:${shown(set.purpose)}`);
  const fallback = set.default;
  if (!hasKind(fallback)) errors.push('default 兜底动作必填(《22》§4)');
  if (present(fallback)) checkOutcome(fallback, 'default', purpose, errors);
  const rules = set.rules;
  if (!Array.isArray(rules)) {
    errors.push('rules 必须是数组');
    return errors;
  }
  rules.forEach((raw: unknown, i) => {
    const rule = isObject(raw) ? raw : {};
    const p = `rules[${String(i)}]`;
    if (typeof rule.id !== 'string' || rule.id === '') errors.push(`${p}:缺 id`);
    if (rule.match !== 'all' && rule.match !== 'any') errors.push(`${p}:match 必须是 all|any`);
    if (!Array.isArray(rule.conditions)) {
      errors.push(`${p}:conditions 必须是数组`);
    } else {
      rule.conditions.forEach((rawCond: unknown, j) => {
        const c = isObject(rawCond) ? rawCond : {};
        const cp = `${p}.conditions[${String(j)}]`;
        if (typeof c.dim !== 'string' || c.dim === '') errors.push(`${cp}:缺 dim`);
        if (typeof c.op !== 'string' || !(c.op in OPERATOR_LABELS))
          errors.push(`${cp}:未知 op=${shown(c.op)}`);
      });
    }
    if (present(rule.rollout)) {
      const rollout = isObject(rule.rollout) ? rule.rollout : {};
      if (!present(rollout.salt) || rollout.salt === '') errors.push(`${p}.rollout:缺 salt`);
      const splits = rollout.splits;
      if (!Array.isArray(splits) || splits.length === 0) {
        errors.push(`${p}.rollout:splits 不能为空`);
      } else {
        splits.forEach((rawSplit: unknown, k) => {
          const s = isObject(rawSplit) ? rawSplit : {};
          const sp = `${p}.rollout.splits[${String(k)}]`;
          if (typeof s.weight !== 'number' || !Number.isFinite(s.weight) || s.weight <= 0)
            errors.push(`${sp}:weight 必须为正数`);
          checkOutcome(s.outcome, sp, purpose, errors);
        });
      }
    } else if (present(rule.outcome)) {
      checkOutcome(rule.outcome, p, purpose, errors);
    } else {
      errors.push(`${p}:必须有 outcome 或 rollout`);
    }
  });
  return errors;
}

/** The notice for a failed validation. */
export function validationNotice(errors: readonly string[]): string {
  return `请先修正:${errors.join(';')}`;
}

// ---- samples --------------------------------------------------------------

export interface SampleDim {
  dim: string;
  value: string;
}

export interface Sample {
  /** Local key for the list; not sent. */
  uid: number;
  bucketKey: string;
  dims: SampleDim[];
}

let sampleUid = 0;

export function newSample(count: number): Sample {
  sampleUid += 1;
  return {
    uid: sampleUid,
    bucketKey: `sample_${String(count + 1)}`,
    dims: [{ dim: 'geo.country', value: 'US' }],
  };
}

/** A sample as sent: booleans and numbers by the dimension's type, "k" for no bucket key. */
export function sampleContext(sample: Sample): VisitorContext {
  const dims: Record<string, unknown> = {};
  for (const { dim, value } of sample.dims) {
    const type = dimensionType(dim);
    if (type === 'bool') {
      dims[dim] = value === 'true';
    } else if (type === 'number') {
      const n = Number(value);
      dims[dim] = value.trim() !== '' && Number.isFinite(n) ? n : value;
    } else {
      dims[dim] = value;
    }
  }
  return { dims, bucketKey: sample.bucketKey.trim() === '' ? 'k' : sample.bucketKey };
}

/** One chip text per dimension of a sent context. */
export function contextChips(context: VisitorContext | undefined): string[] {
  if (!context) return [];
  return Object.entries(context.dims).map(([k, v]) => `${k}=${shown(v)}`);
}
