import { CATALOGUE_LINES, CATEGORY_LABELS_ZH } from './data';

// Every permission name the platform may grant, with its namespace and
// category. It only names and groups: what a user holds is the backend's word.

export interface ScopeEntry {
  name: string;
  description: string;
  category: string;
}

export const APP_NAMESPACE_ORDER = [
  'launcher',
  'shared',
  'shop',
  'ops',
  'supply',
  'ads',
  'finance',
  'intel',
  'monetization',
  'buyer',
  'connect',
  'erp',
  'platform',
] as const;

export const APP_NAMESPACE_LABELS_ZH: Readonly<Record<string, string>> = {
  launcher: '应用访问授权',
  shared: '共享设施',
  shop: '店铺',
  ops: '运营',
  supply: '供应链',
  ads: '广告',
  finance: '财务',
  intel: '情报',
  monetization: '变现',
  buyer: '买家',
  connect: '沟通',
  erp: 'ERP',
  platform: '平台',
};

export { CATEGORY_LABELS_ZH };

const KNOWN_DESCRIPTIONS: Readonly<Record<string, string>> = {
  'quilora:code:create': '发号/批次/导出码',
  'quilora:code:manage': '管理码/段/批次',
  'quilora:code:act': '执行会员签到和挑战进度操作',
  'quilora:code:read': '查看码与批次',
  'quilora:binding:create': '绑定码(printed→assigned)',
  'quilora:binding:update': '改绑(active 冻结约束)',
  'quilora:binding:read': '查看绑定',
  'quilora:experience:create': '创建 no-code 体验',
  'quilora:experience:update': '编辑体验',
  'quilora:experience:manage': '发布/归档/管理体验',
  'quilora:experience:read': '查看体验',
  'quilora:campaign:create': '创建营销活动',
  'quilora:campaign:manage': '管理活动/库存',
  'quilora:campaign:approve': '审批大奖/预算',
  'quilora:campaign:read': '查看活动',
  'quilora:receipt:read': '查看小票',
  'quilora:receipt:approve': '人工复核小票',
  'quilora:profile:read': '查看画像/分群',
  'quilora:profile:manage': '管理画像/标签/分群',
  'quilora:profile:act': '生态消费方 S2S 身份归并 resolve',
  'quilora:activation:manage': '管理回灌/旅程',
  'quilora:activation:read': '查看激活/回灌',
  'quilora:adapter:configure': '配置第三方适配器凭证',
  'quilora:agent:act': '运行 AI 运营助手指令',
  'quilora:agent:approve': '确认 AI 写操作(ADR-016)',
  'quilora:domain:manage': '管理白标域名(绑 enterprise)',
  'quilora:openplatform:manage': '管理开放平台 api key/webhook',
  'quilora:routing:create': '创建分流/决策规则集',
  'quilora:routing:manage': '发布/归档/管理规则集',
  'quilora:routing:configure': '配置规则(含 AI 写规则,ADR-016 人工确认)',
  'quilora:routing:read': '查看规则集/模拟预览',
  'quilora:accesscontrol:create': '创建准入门禁策略/黑名单',
  'quilora:accesscontrol:manage': '管理黑名单区间/发布门禁策略',
  'quilora:accesscontrol:configure': '配置门禁策略(模板/规则/挂码)',
  'quilora:accesscontrol:read': '查看门禁策略/黑名单/模拟',
  'launcher:quilora:read': '授权登录和访问 Quilora 应用',
  'platform:quilora:manage': '全局号段/Feistel 密钥轮换',
  'platform:admin': '站点级超级管理员（跨所有企业）',
  'shared:team:read': '查看成员、角色与部门',
  'shared:team:create': '邀请成员',
  'shared:team:manage': '管理成员、角色、部门与授权',
};

const ACTION_ZH: Readonly<Record<string, string>> = {
  read: '查看',
  create: '创建',
  manage: '管理',
  delete: '删除',
  update: '编辑',
  assign: '分配',
  act: '执行',
  approve: '审批',
  export: '导出',
  configure: '配置',
  sync: '同步',
  use: '使用',
  write: '写入',
  ssh: '远程登录',
  admin: '管理员操作',
  credentials: '查看凭据',
  'agent-draft': '由助手起草',
  'agent-takeover': '由助手接管',
};

function describe(name: string, resource: string, action: string): string {
  return KNOWN_DESCRIPTIONS[name] ?? `${ACTION_ZH[action] ?? action} ${resource}`;
}

function buildCatalogue(): ScopeEntry[] {
  const entries: ScopeEntry[] = [];
  for (const [namespace, category, body] of CATALOGUE_LINES) {
    for (const part of body.split('; ')) {
      const [resource = '', actions = ''] = part.split(': ');
      for (const action of actions.split(', ')) {
        const name =
          resource === '-' ? `${namespace}:${action}` : `${namespace}:${resource}:${action}`;
        entries.push({ name, category, description: describe(name, resource, action) });
      }
    }
  }
  return entries;
}

export const SCOPE_CATALOGUE: readonly ScopeEntry[] = buildCatalogue();

const byName = new Map(SCOPE_CATALOGUE.map((entry) => [entry.name, entry]));

/** The text before the first colon, or "other" for a name without one (or starting with one). */
export function namespaceOfScope(name: string): string {
  const colon = name.indexOf(':');
  return colon > 0 ? name.slice(0, colon) : 'other';
}

export function namespaceLabel(namespace: string): string {
  return APP_NAMESPACE_LABELS_ZH[namespace] ?? namespace;
}

export function categoryLabel(category: string): string {
  return CATEGORY_LABELS_ZH[category] ?? category;
}

/** Platform operators' scopes, never granted inside an enterprise. */
export function isPlatformOnlyScope(name: string): boolean {
  return name.startsWith('platform:') && !name.startsWith('platform:openclaw:');
}

export function isCatalogueScope(name: string): boolean {
  return byName.has(name);
}

export function scopeDescription(name: string): string {
  return byName.get(name)?.description ?? '';
}

export function scopeCategory(name: string): string | undefined {
  return byName.get(name)?.category;
}

/** A position in the display order; namespaces outside it come last, in catalogue order. */
export function namespaceRank(namespace: string): number {
  const i = (APP_NAMESPACE_ORDER as readonly string[]).indexOf(namespace);
  return i < 0 ? 99 : i;
}

/** The catalogue's namespaces in display order (a stable sort keeps catalogue order on ties). */
function orderedNamespaces(): string[] {
  const seen: string[] = [];
  for (const entry of SCOPE_CATALOGUE) {
    const ns = namespaceOfScope(entry.name);
    if (ns !== 'other' && !seen.includes(ns)) seen.push(ns);
  }
  return seen.sort((a, b) => namespaceRank(a) - namespaceRank(b));
}

export interface PickerScope {
  name: string;
  description: string;
}

export interface PickerCategory {
  category: string;
  label: string;
  scopes: PickerScope[];
}

export interface PickerNamespace {
  namespace: string;
  label: string;
  total: number;
  categories: PickerCategory[];
}

const collator = new Intl.Collator('zh-CN');

function buildPickerGroups(): PickerNamespace[] {
  const groups = new Map<string, Map<string, PickerScope[]>>();
  for (const entry of SCOPE_CATALOGUE) {
    const ns = namespaceOfScope(entry.name);
    if (ns === 'other' || isPlatformOnlyScope(entry.name)) continue;
    const category = entry.category === '' ? 'other' : entry.category;
    const categories = groups.get(ns) ?? new Map<string, PickerScope[]>();
    groups.set(ns, categories);
    const list = categories.get(category) ?? [];
    categories.set(category, list);
    list.push({ name: entry.name, description: entry.description });
  }
  return orderedNamespaces()
    .filter((ns) => groups.has(ns))
    .map((ns) => {
      const categories = [...(groups.get(ns) ?? new Map<string, PickerScope[]>())]
        .map(([category, scopes]) => ({
          category,
          label: categoryLabel(category),
          scopes: [...scopes].sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0)),
        }))
        .sort((a, b) => collator.compare(a.label, b.label));
      return {
        namespace: ns,
        label: namespaceLabel(ns),
        total: categories.reduce((n, c) => n + c.scopes.length, 0),
        categories,
      };
    });
}

/** The scope picker's groups: every catalogue scope but the platform-only ones. */
export const SCOPE_PICKER_GROUPS: readonly PickerNamespace[] = buildPickerGroups();

/**
 * Whether `pattern` covers `scope`: a scope covers itself, a prefix ending in
 * ":*" every scope starting with it, and "ns:*:action" that action on any
 * resource of the namespace (what an approved module request grants).
 */
export function patternCovers(pattern: string, scope: string): boolean {
  if (pattern === scope) return true;
  if (pattern.endsWith(':*')) return scope.startsWith(pattern.slice(0, -1));
  const parts = pattern.split(':');
  if (parts.length !== 3 || parts[1] !== '*') return false;
  const wanted = scope.split(':');
  return (
    wanted.length === 3 && wanted[0] === parts[0] && wanted[2] === parts[2] && wanted[1] !== ''
  );
}

export interface ModulePattern {
  pattern: string;
  namespace: string;
  label: string;
  count: number;
}

function buildModulePatterns(): ModulePattern[] {
  const out: ModulePattern[] = [];
  const seen = new Set<string>();
  const push = (p: ModulePattern): void => {
    if (seen.has(p.pattern)) return;
    seen.add(p.pattern);
    out.push(p);
  };
  for (const ns of orderedNamespaces()) {
    const inNs = SCOPE_CATALOGUE.filter((e) => namespaceOfScope(e.name) === ns);
    push({ pattern: `${ns}:*`, namespace: ns, label: namespaceLabel(ns), count: inNs.length });
    const categories: string[] = [];
    for (const e of inNs) if (!categories.includes(e.category)) categories.push(e.category);
    for (const category of categories) {
      const ofCategory = inNs.filter((e) => e.category === category);
      const resources = new Set<string>();
      for (const e of ofCategory) {
        // "platform:admin" has no resource part: its pattern is "platform:admin:*".
        resources.add(e.name.split(':')[1] ?? '');
      }
      for (const resource of [...resources].sort()) {
        push({
          pattern: `${ns}:${resource}:*`,
          namespace: ns,
          label: categoryLabel(category),
          count: ofCategory.length,
        });
      }
    }
  }
  return out;
}

const ALL_MODULE_PATTERNS: readonly ModulePattern[] = buildModulePatterns();

/** Whether granting `pattern` would hand out any platform operator's scope. */
export function grantsPlatformOnly(pattern: string): boolean {
  return isPlatformOnlyScope(pattern);
}

/**
 * The module patterns a sub-administrator may be granted. Patterns that reach
 * platform operators' scopes are offered only to a platform administrator.
 */
export function modulePatterns(isPlatformAdmin: boolean): readonly ModulePattern[] {
  return isPlatformAdmin
    ? ALL_MODULE_PATTERNS
    : ALL_MODULE_PATTERNS.filter((p) => !grantsPlatformOnly(p.pattern));
}

/** The namespaces a member may ask access to, in display order. */
export function moduleTargets(isPlatformAdmin: boolean): { id: string; label: string }[] {
  return APP_NAMESPACE_ORDER.filter((ns) => isPlatformAdmin || ns !== 'platform').map((ns) => ({
    id: ns,
    label: namespaceLabel(ns),
  }));
}

/** The namespaces whose coverage the permission explorer measures. */
export const COVERAGE_DOMAINS: readonly { namespace: string; label: string; total: number }[] =
  APP_NAMESPACE_ORDER.filter((ns) => ns !== 'platform')
    .map((ns) => ({
      namespace: ns,
      label: namespaceLabel(ns),
      total: SCOPE_CATALOGUE.filter((e) => namespaceOfScope(e.name) === ns).length,
    }))
    .filter((d) => d.total > 0);

export interface Coverage {
  held: number;
  total: number;
  missing: string[];
}

/** How many of a namespace's catalogue scopes a role holds, and which it lacks. */
export function roleCoverage(roleScopes: readonly string[], namespace: string): Coverage {
  const held = new Set(roleScopes);
  const inNs = SCOPE_CATALOGUE.filter((e) => namespaceOfScope(e.name) === namespace);
  const missing = inNs
    .filter((e) => !held.has(e.name))
    .map((e) => e.name)
    .sort();
  return { held: inNs.length - missing.length, total: inNs.length, missing };
}

export const FULL_COVERAGE_SHARE = 0.95;

export interface DeprecatedRole {
  since: string;
  replacement: string;
}

export const DEPRECATED_ROLES: Readonly<Record<string, DeprecatedRole>> = {
  enterprise_supply_manager: { since: '2026-06-15', replacement: 'supply_chain_mgr' },
  enterprise_ops_clerk: { since: '2026-06-15', replacement: 'ops_manager' },
  enterprise_ads_manager: { since: '2026-06-15', replacement: 'ads_manager' },
  enterprise_finance_clerk: { since: '2026-06-15', replacement: 'finance_manager' },
  enterprise_intel_analyst: { since: '2026-06-15', replacement: 'product_selector' },
};
