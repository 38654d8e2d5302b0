// The builder's rules as data and pure functions: the module library, the
// canvas edits, summaries, the redirect check and the embed code.
import type { ExperienceNode } from '@/api/catalogue/experiences';
import type { JsonObject } from '@/api/catalogue/request';
import { hostAllowed } from '@/experience/destinations';
import { ACCOUNT_SECTIONS } from '@/experience/types';

export const MODULE_GROUPS = ['内容', '转化与采集', '变现', '会员与忠诚', '高级'] as const;
export type ModuleGroup = (typeof MODULE_GROUPS)[number];

export interface ModuleSpec {
  type: string;
  group: ModuleGroup;
  label: string;
  description: string;
  defaults: () => JsonObject;
}

const EXAMPLE = 'https://www.demo-brand.example';

const WARRANTY_FIELDS = (): JsonObject[] => [
  { name: 'email', label: '联系邮箱', type: 'email', required: true },
  { name: 'serial', label: '产品序列号', type: 'text', required: true },
  { name: 'purchase_date', label: '购买日期', type: 'date', required: true },
];

export const MODULES: readonly ModuleSpec[] = [
  {
    type: 'Text',
    group: '内容',
    label: '文本',
    description: '标题/正文',
    defaults: () => ({ text: '正品验真 · 感谢购买' }),
  },
  {
    type: 'Image',
    group: '内容',
    label: '图片',
    description: '产品图/海报',
    defaults: () => ({ src: 'https://images.demo-brand.example/product.jpg', alt: '产品图' }),
  },
  {
    type: 'Video',
    group: '内容',
    label: '视频',
    description: '开箱/教程',
    defaults: () => ({ src: 'https://media.demo-brand.example/unboxing.mp4' }),
  },
  {
    type: 'Audio',
    group: '内容',
    label: '音频',
    description: '语音说明',
    defaults: () => ({ src: 'https://media.demo-brand.example/guide.mp3' }),
  },
  {
    type: 'Document',
    group: '内容',
    label: '文档',
    description: '说明书 PDF',
    defaults: () => ({ src: 'https://docs.demo-brand.example/manual.pdf', label: '下载说明书' }),
  },
  {
    type: 'Form',
    group: '转化与采集',
    label: '表单',
    description: '留资/问卷',
    defaults: () => ({
      title: '登记享福利',
      fields: [{ name: 'email', label: '邮箱', type: 'email', required: true }],
      submitLabel: '提交',
    }),
  },
  {
    type: 'Warranty',
    group: '转化与采集',
    label: '保修',
    description: '保修登记',
    defaults: () => ({ fields: WARRANTY_FIELDS(), submitLabel: '登记保修' }),
  },
  {
    type: 'Discount',
    group: '转化与采集',
    label: '优惠',
    description: '优惠/返利',
    defaults: () => ({ discountType: 'percent', label: '复购专属优惠', cta: '去使用' }),
  },
  {
    type: 'Shopping',
    group: '转化与采集',
    label: '购买',
    description: '复购深链',
    defaults: () => ({ url: 'https://shop.demo-brand.example/product', label: '复购立享 9 折' }),
  },
  {
    type: 'Link',
    group: '转化与采集',
    label: '链接',
    description: '外链按钮',
    defaults: () => ({ url: `${EXAMPLE}/`, label: '了解品牌' }),
  },
  {
    type: 'AdSlot',
    group: '变现',
    label: '广告位',
    description: '变现广告(收入归 monetization)',
    defaults: () => ({ ad_unit_id: '', format: 'banner', min_height: 90 }),
  },
  {
    type: 'AccountHub',
    group: '会员与忠诚',
    label: '会员中心',
    description: '积分/等级/订单',
    defaults: () => ({ title: '我的账户' }),
  },
  {
    type: 'Wishlist',
    group: '会员与忠诚',
    label: '心愿单',
    description: '收藏/降价提醒',
    defaults: () => ({ title: '我的心愿单', shareable: true }),
  },
  {
    type: 'ReferralPage',
    group: '会员与忠诚',
    label: '推荐有礼',
    description: '老带新裂变',
    defaults: () => ({
      title: '推荐有礼',
      rewardLabel: '好友下单,双方各得优惠券',
      shareable: true,
    }),
  },
  {
    type: 'Hub',
    group: '高级',
    label: '链接树',
    description: '品牌 link tree',
    defaults: () => ({
      links: [
        { label: '官网', url: `${EXAMPLE}/` },
        { label: '客服', url: 'https://help.demo-brand.example/' },
      ],
    }),
  },
  {
    type: 'iFrame',
    group: '高级',
    label: '嵌入',
    description: '第三方嵌入',
    defaults: () => ({ src: 'https://embed.demo-brand.example/widget' }),
  },
  {
    type: 'CustomHtml',
    group: '高级',
    label: '自定义',
    description: '自定义 HTML',
    defaults: () => ({ html: '<p>自定义内容</p>' }),
  },
];

export function moduleSpec(type: string): ModuleSpec | undefined {
  return MODULES.find((m) => m.type === type);
}

export function moduleLabel(type: string): string {
  return moduleSpec(type)?.label ?? type;
}

export function newNodeId(): string {
  return `n_${crypto.randomUUID().slice(0, 8)}`;
}

export function newNode(type: string): ExperienceNode {
  return { id: newNodeId(), type, props: moduleSpec(type)?.defaults() ?? {} };
}

/** Swaps the node with its neighbour; the list as it was at either end. */
export function moveNode(
  nodes: readonly ExperienceNode[],
  index: number,
  delta: -1 | 1,
): ExperienceNode[] {
  const to = index + delta;
  if (index < 0 || index >= nodes.length || to < 0 || to >= nodes.length) return [...nodes];
  const out = [...nodes];
  const a = out[index];
  const b = out[to];
  if (a === undefined || b === undefined) return out;
  out[index] = b;
  out[to] = a;
  return out;
}

function textProp(props: JsonObject, key: string): string | undefined {
  const v = props[key];
  return typeof v === 'string' && v !== '' ? v : undefined;
}

/** What a canvas row says about its module. */
export function nodeSummary(node: ExperienceNode): string {
  const p = node.props;
  for (const key of ['text', 'label', 'title', 'url', 'src']) {
    const t = textProp(p, key);
    if (t !== undefined) return t;
  }
  if (Array.isArray(p.fields)) return `${p.fields.length} 个字段`;
  if (Array.isArray(p.links)) return `${p.links.length} 个链接`;
  return node.type;
}

export const FIELD_TYPES = [
  { value: 'text', label: '单行文本' },
  { value: 'email', label: '邮箱' },
  { value: 'phone', label: '手机' },
  { value: 'date', label: '日期' },
  { value: 'select', label: '下拉选择' },
  { value: 'textarea', label: '多行文本' },
  { value: 'checkbox', label: '勾选' },
  { value: 'file', label: '文件上传' },
] as const;

export const WARRANTY_PRESETS: readonly JsonObject[] = [
  ...WARRANTY_FIELDS(),
  {
    name: 'purchase_channel',
    label: '购买渠道',
    type: 'select',
    options: ['Amazon', '品牌官网', '线下门店', '其他'],
  },
  { name: 'order_id', label: '订单号', type: 'text' },
  { name: 'receipt', label: '购买凭证(小票/订单截图)', type: 'file' },
  { name: 'phone', label: '手机号', type: 'phone' },
];

export const DISCOUNT_TYPES = [
  { value: 'percent', label: '百分比折扣' },
  { value: 'amount', label: '固定金额减免' },
  { value: 'free_shipping', label: '免运费' },
] as const;

export const SECTIONS = ACCOUNT_SECTIONS;

/** The member-area sections shown, in order: the known ones of `sections`, or all. */
export function shownSections(props: JsonObject): string[] {
  const known: string[] = SECTIONS.map((s) => s.key);
  if (!Array.isArray(props.sections)) return known;
  return props.sections.filter((k): k is string => typeof k === 'string' && known.includes(k));
}

export type RedirectCheck =
  { kind: 'empty' } | { kind: 'ok' } | { kind: 'not-absolute' } | { kind: 'not-allowed' };

/**
 * The form redirect's state. With the allowlist unknown (`allow` null), any
 * absolute address counts as fine: the check is only a warning.
 */
export function checkRedirect(value: string, allow: readonly string[] | null): RedirectCheck {
  const v = value.trim();
  if (v === '') return { kind: 'empty' };
  let url: URL;
  try {
    url = new URL(v);
  } catch {
    return { kind: 'not-absolute' };
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return { kind: 'not-absolute' };
  if (allow !== null && !hostAllowed(url.hostname, allow)) return { kind: 'not-allowed' };
  return { kind: 'ok' };
}

/** The two lines that embed the published experience in another site. */
export function embedCode(edgeBase: string, experienceId: string): [string, string] {
  const base = edgeBase.replace(/\/+$/, '');
  const id = experienceId.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
  return [`<script async src="${base}/embed.js"></script>`, `<div data-quilora-exp="${id}"></div>`];
}

export function hostedLink(edgeBase: string, experienceId: string): string {
  return `${edgeBase.replace(/\/+$/, '')}/e/${encodeURIComponent(experienceId)}`;
}

/** The stored wish-list limit: a whole number above 0, else none. */
export function maxItemsOf(text: string): number | undefined {
  const n = Number(text);
  return text.trim() !== '' && Number.isInteger(n) && n > 0 ? n : undefined;
}
