import { useSyncExternalStore } from 'react';
import { patternCovers } from '@/api/enterpriseAdmin/catalogue/catalogue';
import { decodeJwtPayload } from '@/session/jwt';
import { currentTokens, onTokensChanged } from '@/session/tokens';
import { type TokenSet } from '@/session/types';

// What the signed-in user may do, as the backend granted it. The console only
// shapes what it offers with this; the backend remains the authority.

export interface ScopeContext {
  scopes: ReadonlySet<string>;
  roles: ReadonlySet<string>;
  isPlatformAdmin: boolean;
  hasPlatformOpenclaw: boolean;
  hasEnterprise: boolean;
  has: (scope: string) => boolean;
  hasAny: (...scopes: string[]) => boolean;
}

function stringList(value: unknown): string[] | undefined {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : undefined;
}

function payloadScopes(accessToken: string): string[] {
  const payload = decodeJwtPayload(accessToken);
  if (!payload) return [];
  const list = stringList(payload['scopes']);
  if (list) return list;
  const spaced = payload['scope'];
  return typeof spaced === 'string' ? spaced.split(' ').filter((s) => s !== '') : [];
}

/** The scope list of a token set: its own list when it has one, else the token's claims. */
export function scopesOf(tokens: TokenSet | null): string[] | null {
  if (!tokens) return null;
  if (Array.isArray(tokens.scopes)) return tokens.scopes;
  return payloadScopes(tokens.accessToken);
}

/** The signed-in user's scopes, or null without current tokens. */
export function currentScopes(): string[] | null {
  return scopesOf(currentTokens());
}

export function rolesOf(accessToken: string | null | undefined): string[] {
  const payload = accessToken ? decodeJwtPayload(accessToken) : null;
  if (!payload) return [];
  return stringList(payload['organization_roles']) ?? stringList(payload['roles']) ?? [];
}

export function hasEnterpriseOf(accessToken: string | null | undefined): boolean {
  const payload = accessToken ? decodeJwtPayload(accessToken) : null;
  if (!payload) return false;
  const roles = payload['organization_roles'];
  return (
    typeof payload['organization_id'] === 'string' ||
    typeof payload['org_id'] === 'string' ||
    (Array.isArray(roles) && roles.length > 0)
  );
}

export function makeScopeContext(
  scopes: readonly string[],
  roles: readonly string[],
  hasEnterprise: boolean,
): ScopeContext {
  const scopeSet = new Set(scopes);
  const roleSet = new Set(roles);
  // A sub-administrator holds module patterns ("shop:*"); they cover their scopes.
  const patterns = scopes.filter((s) => s.includes('*'));
  const holds = (scope: string): boolean =>
    scopeSet.has(scope) || patterns.some((p) => patternCovers(p, scope));
  const isPlatformAdmin = roleSet.has('platform_admin') || scopeSet.has('platform:openclaw:admin');
  return {
    scopes: scopeSet,
    roles: roleSet,
    isPlatformAdmin,
    hasPlatformOpenclaw:
      isPlatformAdmin ||
      scopeSet.has('platform:openclaw:manage') ||
      scopeSet.has('platform:openclaw:read'),
    hasEnterprise,
    has: holds,
    hasAny: (...wanted) => wanted.some(holds),
  };
}

export const EMPTY_SCOPE_CONTEXT: ScopeContext = makeScopeContext([], [], false);

export function scopeContextOf(tokens: TokenSet | null): ScopeContext {
  if (!tokens?.accessToken) return EMPTY_SCOPE_CONTEXT;
  return makeScopeContext(
    scopesOf(tokens) ?? [],
    rolesOf(tokens.accessToken),
    hasEnterpriseOf(tokens.accessToken),
  );
}

function contextKey(tokens: TokenSet | null): string {
  return `${tokens?.accessToken ?? ''}|${(scopesOf(tokens) ?? []).join(',')}`;
}

let cachedKey = '|';
let cachedContext = EMPTY_SCOPE_CONTEXT;

/** The scope context of the current tokens; recomputed only when token or scopes change. */
export function currentScopeContext(): ScopeContext {
  const tokens = currentTokens();
  const key = contextKey(tokens);
  if (key === cachedKey) return cachedContext;
  cachedKey = key;
  cachedContext = key === '|' || key === '' ? EMPTY_SCOPE_CONTEXT : scopeContextOf(tokens);
  return cachedContext;
}

function subscribe(onChange: () => void): () => void {
  return onTokensChanged(onChange);
}

/** The scope context, re-rendering the caller when the tokens change. */
export function useScopeContext(): ScopeContext {
  return useSyncExternalStore(subscribe, currentScopeContext, () => EMPTY_SCOPE_CONTEXT);
}

/** The shell's test: false without a current access token or with no scopes at all. */
export function hasAnyScope(...scopes: string[]): boolean {
  const tokens = currentTokens();
  const list = scopesOf(tokens);
  if (!tokens?.accessToken || !list || list.length === 0) return false;
  return currentScopeContext().hasAny(...scopes);
}

interface Gated {
  requiredScopes?: readonly string[] | undefined;
}

function passes(thing: Gated, test: (...scopes: string[]) => boolean): boolean {
  return (
    !thing.requiredScopes || thing.requiredScopes.length === 0 || test(...thing.requiredScopes)
  );
}

/**
 * The navigation the user may use: groups and children whose scopes pass,
 * without groups left with no child at all.
 */
export function filterNavigation<G extends Gated & { children: readonly Gated[] }>(
  groups: readonly G[],
  test: (...scopes: string[]) => boolean = hasAnyScope,
): G[] {
  const kept: G[] = [];
  for (const group of groups) {
    if (!passes(group, test)) continue;
    const children = group.children.filter((child) => passes(child, test));
    if (children.length > 0) kept.push({ ...group, children });
  }
  return kept;
}

export function filterAvatarEntries<E extends Gated>(
  entries: readonly E[],
  test: (...scopes: string[]) => boolean = hasAnyScope,
): E[] {
  return entries.filter((entry) => passes(entry, test));
}

/** Scopes a developer may grant an API key, in the order offered. */
export const API_KEY_SCOPES = [
  'quilora:code:read',
  'quilora:code:create',
  'quilora:code:manage',
  'quilora:binding:read',
  'quilora:binding:create',
  'quilora:routing:read',
  'quilora:routing:manage',
  'quilora:campaign:read',
  'quilora:campaign:create',
  'quilora:campaign:manage',
  'quilora:profile:read',
  'quilora:profile:manage',
  'quilora:experience:read',
  'quilora:activation:read',
  'quilora:receipt:read',
] as const;

/** This product's scopes with the platform catalogue's descriptions. */
export const QUILORA_SCOPES: readonly { scope: string; description: string }[] = [
  { scope: 'quilora:code:create', description: '发号/批次/导出码' },
  { scope: 'quilora:code:manage', description: '管理码/段/批次' },
  { scope: 'quilora:code:act', description: '执行会员签到和挑战进度操作' },
  { scope: 'quilora:code:read', description: '查看码与批次' },
  { scope: 'quilora:binding:create', description: '绑定码(printed→assigned)' },
  { scope: 'quilora:binding:update', description: '改绑(active 冻结约束)' },
  { scope: 'quilora:binding:read', description: '查看绑定' },
  { scope: 'quilora:experience:create', description: '创建 no-code 体验' },
  { scope: 'quilora:experience:update', description: '编辑体验' },
  { scope: 'quilora:experience:manage', description: '发布/归档/管理体验' },
  { scope: 'quilora:experience:read', description: '查看体验' },
  { scope: 'quilora:campaign:create', description: '创建营销活动' },
  { scope: 'quilora:campaign:manage', description: '管理活动/库存' },
  { scope: 'quilora:campaign:approve', description: '审批大奖/预算' },
  { scope: 'quilora:campaign:read', description: '查看活动' },
  { scope: 'quilora:receipt:read', description: '查看小票' },
  { scope: 'quilora:receipt:approve', description: '人工复核小票' },
  { scope: 'quilora:profile:read', description: '查看画像/分群' },
  { scope: 'quilora:profile:manage', description: '管理画像/标签/分群' },
  { scope: 'quilora:profile:act', description: '生态消费方 S2S 身份归并 resolve' },
  { scope: 'quilora:activation:manage', description: '管理回灌/旅程' },
  { scope: 'quilora:activation:read', description: '查看激活/回灌' },
  { scope: 'quilora:adapter:configure', description: '配置第三方适配器凭证' },
  { scope: 'quilora:agent:act', description: '运行 AI 运营助手指令' },
  { scope: 'quilora:agent:approve', description: '确认 AI 写操作(ADR-016)' },
  { scope: 'quilora:domain:manage', description: '管理白标域名(绑 enterprise)' },
  { scope: 'quilora:openplatform:manage', description: '管理开放平台 api key/webhook' },
  { scope: 'quilora:routing:create', description: '创建分流/决策规则集' },
  { scope: 'quilora:routing:manage', description: '发布/归档/管理规则集' },
  { scope: 'quilora:routing:configure', description: '配置规则(含 AI 写规则,ADR-016 人工确认)' },
  { scope: 'quilora:routing:read', description: '查看规则集/模拟预览' },
  { scope: 'quilora:accesscontrol:create', description: '创建准入门禁策略/黑名单' },
  { scope: 'quilora:accesscontrol:manage', description: '管理黑名单区间/发布门禁策略' },
  { scope: 'quilora:accesscontrol:configure', description: '配置门禁策略(模板/规则/挂码)' },
  { scope: 'quilora:accesscontrol:read', description: '查看门禁策略/黑名单/模拟' },
];

export type AdminPageKey =
  | 'overview'
  | 'members'
  | 'roles'
  | 'departments'
  | 'sub-admins'
  | 'shop-binding'
  | 'permission-explorer'
  | 'requests'
  | 'sso'
  | 'integrations'
  | 'notifications'
  | 'cloud-credentials'
  | 'cloud-accounts'
  | 'audit-log';

export interface AdminPage {
  key: AdminPageKey;
  /** Title key of the menu group; none for the overview. */
  groupKey?: string;
  labelKey: string;
  /** The page exists for the user only when this holds (and the user has an enterprise). */
  visible: (ctx: ScopeContext) => boolean;
}

const always = (): boolean => true;
const hasAnyOf =
  (...scopes: string[]) =>
  (ctx: ScopeContext): boolean =>
    ctx.hasAny(...scopes);
const hasOne =
  (scope: string) =>
  (ctx: ScopeContext): boolean =>
    ctx.has(scope);

function lowerCamel(key: string): string {
  return key.replace(/-([a-z])/g, (_, c: string) => c.toUpperCase());
}

function adminPage(
  key: AdminPageKey,
  groupKey: string | undefined,
  test: (ctx: ScopeContext) => boolean,
): AdminPage {
  const page: AdminPage = {
    key,
    labelKey: `enterpriseAdmin.nav.${lowerCamel(key)}`,
    visible: (ctx) => ctx.hasEnterprise && test(ctx),
  };
  if (groupKey) page.groupKey = groupKey;
  return page;
}

const TEAM = 'enterpriseAdmin.group.team';
const DATA = 'enterpriseAdmin.group.dataPermissions';
const CONFIG = 'enterpriseAdmin.group.config';
const AUDIT = 'enterpriseAdmin.group.audit';

/** The administration console's pages, in menu order, with who may see each. */
export const ADMIN_PAGES: readonly AdminPage[] = [
  adminPage('overview', undefined, always),
  adminPage('members', TEAM, hasAnyOf('shared:team:read', 'shared:team:manage')),
  adminPage('roles', TEAM, hasOne('shared:team:manage')),
  adminPage('departments', TEAM, hasAnyOf('shared:team:read', 'shared:team:manage')),
  adminPage('sub-admins', TEAM, hasOne('shared:team:manage')),
  adminPage('shop-binding', DATA, hasAnyOf('shop:account:manage', 'shared:team:manage')),
  adminPage('permission-explorer', DATA, hasAnyOf('shared:team:read', 'shared:team:manage')),
  adminPage('requests', DATA, always),
  adminPage('sso', CONFIG, hasOne('shared:settings:manage')),
  adminPage(
    'integrations',
    CONFIG,
    hasAnyOf('shared:integrations:read', 'shared:integrations:manage'),
  ),
  adminPage('notifications', CONFIG, always),
  adminPage('cloud-credentials', CONFIG, hasOne('shared:credential:manage')),
  adminPage('cloud-accounts', CONFIG, hasOne('shared:cloud-account:manage')),
  adminPage('audit-log', AUDIT, hasOne('shared:audit:read')),
];

/** The pages the user may see, in menu order. */
export function visibleAdminPages(ctx: ScopeContext): AdminPage[] {
  return ADMIN_PAGES.filter((page) => page.visible(ctx));
}

/** The page to open: the asked one when visible, else the first visible, else "overview". */
export function resolveAdminPage(ctx: ScopeContext, asked?: string): AdminPageKey {
  const visible = visibleAdminPages(ctx);
  const match = visible.find((page) => page.key === asked);
  return match?.key ?? visible[0]?.key ?? 'overview';
}
