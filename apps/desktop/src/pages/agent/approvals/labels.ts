import { lookupStatus, type StatusMeta } from '@/components/status';

// How a write operation of the assistant reads for the person approving it.

const TOOL_LABELS: Readonly<Record<string, string>> = {
  quilora_issue_codes: '发码',
  quilora_bind_token: '绑定码',
  quilora_void_code: '作废码',
  quilora_query_code: '查码',
  quilora_create_campaign: '创建活动',
  quilora_tag_profile: '画像打标',
};

const ARG_LABELS: Readonly<Record<string, string>> = {
  count: '数量',
  quantity: '数量',
  token: '码(token)',
  tokens: '码(token)',
  itemId: '商品',
  item_id: '商品',
  productId: '商品',
  sku: 'SKU',
  skuId: 'SKU',
  groupId: '码组',
  batchId: '批次',
  prefix: '号段',
  url: '目标链接',
  targetUrl: '目标链接',
  enterpriseId: '租户',
  campaignId: '活动',
  profileId: '画像',
  reason: '原因',
  note: '备注',
  name: '名称',
  status: '状态',
};

export function toolLabel(tool: string): string {
  return Object.hasOwn(TOOL_LABELS, tool) ? (TOOL_LABELS[tool] ?? tool) : tool;
}

export function argLabel(key: string): string {
  return Object.hasOwn(ARG_LABELS, key) ? (ARG_LABELS[key] ?? key) : key;
}

/** A value as plain text: lists joined, objects as JSON. */
export function valueText(value: unknown): string {
  if (value === null || value === undefined) return '';
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  if (Array.isArray(value)) return value.map(valueText).join(', ');
  return JSON.stringify(value);
}

function first(args: Readonly<Record<string, unknown>>, keys: readonly string[]): string {
  for (const key of keys) {
    const text = valueText(args[key]);
    if (text !== '') return text;
  }
  return '?';
}

/** What the operation will do, in one sentence. */
export function sentence(tool: string, args: Readonly<Record<string, unknown>>): string {
  switch (tool) {
    case 'quilora_issue_codes': {
      const prefix = valueText(args['prefix']);
      return `将发码 ${first(args, ['count', 'quantity'])} 个${prefix ? `(号段 ${prefix})` : ''}`;
    }
    case 'quilora_bind_token':
      return `将把码 ${first(args, ['token'])} 绑定到 ${first(args, [
        'itemId',
        'item_id',
        'productId',
        'sku',
        'skuId',
        'url',
        'targetUrl',
      ])}`;
    case 'quilora_void_code':
      return `将作废码 ${first(args, ['token', 'tokens'])}`;
    case 'quilora_create_campaign':
      return `将创建活动「${first(args, ['name'])}」`;
    case 'quilora_tag_profile':
      return `将给画像 ${first(args, ['profileId'])} 打标`;
    default:
      return `将执行「${toolLabel(tool)}」`;
  }
}

const RESULTS: Readonly<Record<string, StatusMeta>> = {
  pending: { label: '待审批', color: 'warning' },
  approved: { label: '已通过', color: 'default' },
  done: { label: '已执行', color: 'success' },
  executed: { label: '已执行', color: 'success' },
  rejected: { label: '已驳回', color: 'danger' },
};

export function resultStatus(status: string): StatusMeta {
  return lookupStatus(RESULTS, status, 'default');
}
