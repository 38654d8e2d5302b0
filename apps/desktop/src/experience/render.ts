// The experience page renderer: a tree and a scan context in, one
// self-contained HTML document with its own content security policy out.
// It makes no requests; the builder's preview and the published pages both
// come from here.
import { hostsOf, httpSource, isAllowed, originOf, withAttribution } from './destinations.ts';
import { pageStyle } from './style.ts';
import {
  ACCOUNT_SECTIONS,
  type ExperienceNode,
  type ExperienceTree,
  type RenderContext,
  type RenderResult,
  type Sanitizer,
} from './types.ts';
import { drawVariant } from './variant.ts';

const DEFAULT_COLOR = '#14B8A6';
const BLOCKED_TITLE = '目的地未在白名单';

export function escapeHtml(value: unknown): string {
  return plain(value)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

function plain(value: unknown): string {
  if (value === undefined || value === null) return '';
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean' || typeof value === 'bigint')
    return String(value);
  return JSON.stringify(value);
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function textList(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];
}

/** Attributes written in order; undefined values are left out. */
function attrs(pairs: Record<string, unknown>): string {
  let out = '';
  for (const [name, value] of Object.entries(pairs)) {
    if (value === undefined || value === false) continue;
    out += value === true ? ` ${name}` : ` ${name}="${escapeHtml(value)}"`;
  }
  return out;
}

interface Scope {
  tree: ExperienceTree;
  ctx: RenderContext;
  sanitize: Sanitizer;
  skipped: string[];
}

/** "i18n:key" from the tree's texts in the visitor's language (else the first listed). */
function text(scope: Scope, value: unknown): string {
  if (typeof value !== 'string') return plain(value);
  if (!value.startsWith('i18n:')) return value;
  const key = value.slice('i18n:'.length);
  const texts = isRecord(scope.tree.i18n) ? scope.tree.i18n : {};
  const lang =
    scope.ctx.lang && isRecord(texts[scope.ctx.lang]) ? scope.ctx.lang : Object.keys(texts)[0];
  const table = lang !== undefined ? texts[lang] : undefined;
  const found = isRecord(table) ? table[key] : undefined;
  return typeof found === 'string' ? found : key;
}

function visible(node: ExperienceNode, ctx: RenderContext): boolean {
  const v = node.visibility;
  if (!isRecord(v)) return true;
  const region = textList(v.region);
  const lang = textList(v.lang);
  const segment = textList(v.segment);
  if (region.length > 0 && (!ctx.region || !region.includes(ctx.region))) return false;
  if (lang.length > 0 && (!ctx.lang || !lang.includes(ctx.lang))) return false;
  if (segment.length > 0 && !segment.some((s) => (ctx.segment ?? []).includes(s))) return false;
  return true;
}

function shopButton(scope: Scope, url: unknown, label: string): string {
  if (typeof url === 'string' && isAllowed(url, scope.ctx.allow)) {
    const href = withAttribution(url.trim(), scope.ctx.token);
    return `<a${attrs({ class: 'ql-cta', href, target: '_blank', rel: 'noopener noreferrer' })}>${escapeHtml(label)}</a>`;
  }
  return `<span${attrs({ class: 'ql-cta ql-blocked', title: BLOCKED_TITLE })}>${escapeHtml(label)}</span>`;
}

function apiRoot(ctx: RenderContext): string | undefined {
  return ctx.apiBase ? ctx.apiBase.replace(/\/+$/, '') : undefined;
}

/**
 * A form posts where it says only when that is the platform's API or an
 * allowed host: visitors' data and the publishable key go nowhere else.
 */
function formAction(props: Record<string, unknown>, ctx: RenderContext): string {
  const root = apiRoot(ctx);
  const fallback = root !== undefined ? `${root}/quilora/ingest/form` : '/ingest/form';
  const given = props.action;
  if (typeof given !== 'string' || given.trim() === '') return fallback;
  const action = given.trim();
  if (isAllowed(action, ctx.allow)) return action;
  const apiOrigin = originOf(root);
  if (root !== undefined && apiOrigin !== undefined && originOf(action) === apiOrigin) {
    const path = new URL(action).pathname;
    const rootPath = new URL(root).pathname.replace(/\/+$/, '');
    if (path === rootPath || path.startsWith(`${rootPath}/`)) return action;
  }
  return fallback;
}

function field(scope: Scope, f: unknown): string {
  if (!isRecord(f)) return '';
  const name = plain(f.name);
  const label = text(scope, f.label ?? f.name);
  const type = typeof f.type === 'string' && f.type !== '' ? f.type : 'text';
  const required = f.required === true;
  let control: string;
  if (type === 'textarea') {
    control = `<textarea${attrs({ name, required })}></textarea>`;
  } else if (type === 'select') {
    const options = (Array.isArray(f.options) ? f.options : [])
      .map((o) => `<option${attrs({ value: plain(o) })}>${escapeHtml(text(scope, o))}</option>`)
      .join('');
    control = `<select${attrs({ name, required })}>${options}</select>`;
  } else {
    control = `<input${attrs({ type, name, required })}>`;
  }
  return `<label class="ql-field"><span>${escapeHtml(label)}</span>${control}</label>`;
}

function form(scope: Scope, type: 'Form' | 'Warranty', props: Record<string, unknown>): string {
  const { ctx } = scope;
  const title = type === 'Warranty' ? '保修登记' : text(scope, props.title) || '登记信息';
  const redirect = props.success_redirect;
  const allowedRedirect =
    typeof redirect === 'string' && isAllowed(redirect, ctx.allow)
      ? withAttribution(redirect.trim(), ctx.token)
      : undefined;
  const parts = [`<h3>${escapeHtml(title)}</h3>`];
  if (allowedRedirect !== undefined)
    parts.push(`<input${attrs({ type: 'hidden', name: '_redirect', value: allowedRedirect })}>`);
  if (ctx.publishableKey) {
    parts.push(
      `<input${attrs({ type: 'hidden', name: 'publishableKey', value: ctx.publishableKey })}>`,
    );
    parts.push(`<input${attrs({ type: 'hidden', name: '_token', value: ctx.token ?? '' })}>`);
  }
  for (const f of Array.isArray(props.fields) ? props.fields : []) parts.push(field(scope, f));
  parts.push(
    `<button class="ql-cta" type="submit">${escapeHtml(text(scope, props.submitLabel) || '提交')}</button>`,
  );
  const open = attrs({
    class: 'ql-form',
    method: 'post',
    action: formAction(props, ctx),
    'data-token': ctx.token ?? '',
    'data-kind': type === 'Warranty' ? 'warranty' : 'form',
    'data-ql-redirect': allowedRedirect,
  });
  return `<form${open}>${parts.join('')}</form>`;
}

function adSlot(scope: Scope, props: Record<string, unknown>): string {
  const { ctx } = scope;
  const unit = plain(props.ad_unit_id).trim();
  if (!ctx.ent || !ctx.monetizationBase || unit === '') {
    return (
      `<div class="ql-blocked ql-adslot-ph"><span class="ql-adslot-tag">Sponsored</span>` +
      `<span class="ql-adslot-unit">${escapeHtml(unit || '未配置')}</span></div>`
    );
  }
  const h = props.min_height;
  const height = typeof h === 'number' && Number.isFinite(h) && h > 0 ? h : 90;
  return `<div${attrs({
    class: 'ql-adslot',
    'data-orvane-ad-slot': unit,
    'data-orvane-enterprise': ctx.ent,
    'data-orvane-height': height,
    'data-orvane-ref': ctx.token || undefined,
  })}></div>`;
}

function accountHub(scope: Scope, props: Record<string, unknown>): string {
  const known = new Map<string, string>(ACCOUNT_SECTIONS.map((s) => [s.key, s.label]));
  const keys = Array.isArray(props.sections)
    ? textList(props.sections).filter((k) => known.has(k))
    : ACCOUNT_SECTIONS.map((s) => s.key);
  const cards = keys
    .map(
      (k) =>
        `<div${attrs({ class: 'ql-account-card', 'data-ql-slot': k })}>` +
        `<span class="ql-account-label">${escapeHtml(known.get(k))}</span>` +
        `<span${attrs({ class: 'ql-account-value', 'data-ql-bind': k })}>—</span></div>`,
    )
    .join('');
  return (
    `<section class="ql-account" data-ql-account><h3 class="ql-account-title">` +
    `${escapeHtml(text(scope, props.title) || '我的账户')}</h3><div class="ql-account-grid">${cards}</div></section>`
  );
}

function wishlist(scope: Scope, props: Record<string, unknown>): string {
  const share =
    props.shareable === true
      ? `<div class="ql-wishlist-share"><button class="ql-cta" type="button" data-ql-action="share-wishlist">分享心愿单</button>` +
        `<a class="ql-wishlist-share-url" data-ql-bind="wishlist-share" href="#">—</a></div>`
      : '';
  return (
    `<section class="ql-wishlist" data-ql-wishlist><h3 class="ql-wishlist-title">` +
    `${escapeHtml(text(scope, props.title) || '我的心愿单')}</h3>` +
    `<button class="ql-cta" type="button" data-ql-action="add-wishlist">加入心愿单</button>` +
    `<ul class="ql-wishlist-items" data-ql-bind="wishlist"></ul>${share}</section>`
  );
}

function referral(scope: Scope, props: Record<string, unknown>): string {
  const reward = props.rewardLabel
    ? `<p class="ql-referral-reward">${escapeHtml(text(scope, props.rewardLabel))}</p>`
    : '';
  const share =
    props.shareable === false
      ? ''
      : `<div class="ql-referral-share"><button class="ql-referral-share-btn" type="button" data-ql-action="share-referral">分享推荐链接</button>` +
        `<a class="ql-referral-link" data-ql-bind="referral-link" href="#">—</a>` +
        `<span class="ql-referral-code" data-ql-bind="referral-code">—</span></div>`;
  const shop = props.shopUrl
    ? shopButton(scope, props.shopUrl, text(scope, props.shopCta) || '立即购买')
    : '';
  return (
    `<section class="ql-referral" data-ql-referral><h3 class="ql-referral-title">` +
    `${escapeHtml(text(scope, props.title) || '推荐有礼')}</h3>${reward}${share}${shop}</section>`
  );
}

function discount(scope: Scope, props: Record<string, unknown>): string {
  const reward = props.rewardLabel
    ? `<p class="ql-discount-reward">${escapeHtml(text(scope, props.rewardLabel))}</p>`
    : '';
  const shop = props.shopUrl
    ? shopButton(scope, props.shopUrl, text(scope, props.cta) || '去使用')
    : '';
  return (
    `<section${attrs({ class: 'ql-discount', 'data-ql-discount': true, 'data-token': scope.ctx.token ?? '' })}>` +
    `<span class="ql-discount-label">${escapeHtml(text(scope, props.label) || '专属优惠')}</span>${reward}` +
    `<div class="ql-discount-code-box"><code class="ql-discount-code" data-ql-bind="discount-code">领取中…</code>` +
    `<button class="ql-discount-copy" type="button" data-ql-action="copy-discount" data-ql-copy-target="discount-code">复制</button></div>` +
    `${shop}</section>`
  );
}

function hub(scope: Scope, props: Record<string, unknown>): string {
  const links = (Array.isArray(props.links) ? props.links : []).filter(isRecord).map((l) => {
    const label = text(scope, l.label) || plain(l.url);
    if (typeof l.url === 'string' && isAllowed(l.url, scope.ctx.allow))
      return `<a${attrs({ class: 'ql-hub-link', href: l.url.trim(), target: '_blank', rel: 'noopener noreferrer' })}>${escapeHtml(label)}</a>`;
    return `<span${attrs({ class: 'ql-hub-link ql-blocked', title: BLOCKED_TITLE })}>${escapeHtml(label)}</span>`;
  });
  return `<nav class="ql-hub">${links.join('')}</nav>`;
}

function renderNode(scope: Scope, node: ExperienceNode): string {
  const { ctx } = scope;
  const props = isRecord(node.props) ? node.props : {};
  const type = plain(node.type);
  switch (type) {
    case 'Text':
      return `<p class="ql-text">${escapeHtml(text(scope, props.text))}</p>`;
    case 'Image':
      return `<img${attrs({ class: 'ql-img', loading: 'lazy', src: httpSource(props.src), alt: text(scope, props.alt) })}>`;
    case 'Video':
      return `<video${attrs({ class: 'ql-video', controls: true, preload: 'metadata', src: httpSource(props.src) })}></video>`;
    case 'Audio':
      return `<audio${attrs({ class: 'ql-audio', controls: true, src: httpSource(props.src) })}></audio>`;
    case 'Document':
      return `<a${attrs({ class: 'ql-doc', href: httpSource(props.src) ?? '#', download: true })}>📄 ${escapeHtml(text(scope, props.label) || '下载文档')}</a>`;
    case 'Link': {
      if (typeof props.url === 'string' && isAllowed(props.url, ctx.allow)) {
        const label = text(scope, props.label) || props.url;
        return `<a${attrs({ class: 'ql-link', href: props.url.trim(), target: '_blank', rel: 'noopener noreferrer' })}>${escapeHtml(label)}</a>`;
      }
      return `<span${attrs({ class: 'ql-link ql-blocked', title: BLOCKED_TITLE })}>${escapeHtml(text(scope, props.label) || '链接')}</span>`;
    }
    case 'Shopping':
      return shopButton(scope, props.url, text(scope, props.label) || '去购买');
    case 'Discount':
      return discount(scope, props);
    case 'iFrame':
      if (typeof props.src === 'string' && isAllowed(props.src, ctx.allow))
        return `<iframe${attrs({ class: 'ql-iframe', src: props.src.trim(), title: '嵌入内容', sandbox: 'allow-scripts allow-same-origin', loading: 'lazy' })}></iframe>`;
      return `<div class="ql-blocked">嵌入内容未在白名单</div>`;
    case 'CustomHtml':
      return `<div class="ql-custom">${scope.sanitize(plain(props.html))}</div>`;
    case 'Form':
    case 'Warranty':
      return form(scope, type, props);
    case 'AdSlot':
      return adSlot(scope, props);
    case 'Hub':
      return hub(scope, props);
    case 'AccountHub':
      return accountHub(scope, props);
    case 'Wishlist':
      return wishlist(scope, props);
    case 'ReferralPage':
      return referral(scope, props);
    default:
      scope.skipped.push(type);
      // Escaped, the type holds no ">" and so cannot end the comment early.
      return `<!-- skipped unknown module: ${escapeHtml(type)} -->`;
  }
}

const BADGES = {
  suspicious: { text: '可疑 · 请谨慎', background: 'rgba(244,63,94,.1)', color: '#F43F5E' },
  invalid: { text: '无效码', background: 'rgba(142,142,160,.12)', color: '#8E8EA0' },
  active: { text: '已激活 · 非首次', background: 'rgba(249,115,22,.1)', color: '#F97316' },
  genuine: { text: '正品 · 首次激活', background: 'rgba(16,185,129,.1)', color: '#10B981' },
} as const;

function badge(verify: RenderContext['verify']): string {
  if (!verify) return '';
  const b =
    verify.verdict === 'suspicious'
      ? BADGES.suspicious
      : verify.verdict === 'invalid' || verify.status === 'void'
        ? BADGES.invalid
        : verify.status === 'active'
          ? BADGES.active
          : BADGES.genuine;
  return `<div class="ql-badge" style="background:${b.background};color:${b.color}">${b.text}</div>`;
}

function hasAdSlot(nodes: unknown): boolean {
  if (!Array.isArray(nodes)) return false;
  return nodes.some((n) => isRecord(n) && (n.type === 'AdSlot' || hasAdSlot(n.children)));
}

function treeHasAdSlot(tree: ExperienceTree): boolean {
  if (hasAdSlot(tree.nodes)) return true;
  return (Array.isArray(tree.variants) ? tree.variants : []).some(
    (v) => isRecord(v) && hasAdSlot(v.nodes),
  );
}

/** The page's content security policy, as the value of its meta element. */
export function contentSecurityPolicy(ctx: RenderContext, withAds: boolean): string {
  const sdk = originOf(ctx.sdkUrl);
  const api = originOf(apiRoot(ctx));
  const ads = withAds ? originOf(ctx.monetizationBase) : undefined;
  const connect = ["'self'"];
  if (sdk !== undefined) {
    connect.push(sdk);
    if (api !== undefined && api !== sdk) connect.push(api);
  }
  const frame = ['frame-src https:', ...(ads !== undefined ? [ads] : [])].join(' ');
  const scriptOrigins = [sdk, ads].filter((o): o is string => o !== undefined);
  const script =
    scriptOrigins.length > 0 ? `script-src 'self' ${scriptOrigins.join(' ')}` : "script-src 'none'";
  return (
    "default-src 'self'; img-src https: data:; media-src https:; style-src 'self' 'unsafe-inline'; " +
    `connect-src ${connect.join(' ')}; ${frame}; ${script}; base-uri 'none'; form-action 'self' https:;`
  );
}

export function renderExperience(
  input: ExperienceTree,
  ctx: RenderContext,
  sanitize: Sanitizer,
): RenderResult {
  const tree: ExperienceTree = isRecord(input) ? input : { nodes: [] };
  const scope: Scope = { tree, ctx, sanitize, skipped: [] };
  const drawn = drawVariant(tree, ctx.token ?? '');
  const body = drawn.nodes
    .filter((n) => isRecord(n) && visible(n, ctx))
    .map((n) => renderNode(scope, n))
    .join('\n');

  const ads =
    Boolean(ctx.ent) && originOf(ctx.monetizationBase) !== undefined && treeHasAdSlot(tree);
  const scripts: string[] = [];
  if (originOf(ctx.sdkUrl) !== undefined)
    scripts.push(
      `<script${attrs({
        defer: true,
        src: ctx.sdkUrl,
        'data-ql-token': ctx.token ?? '',
        'data-ql-api': ctx.apiBase || undefined,
        'data-ql-pk': ctx.publishableKey || undefined,
      })}></script>`,
    );
  if (ads)
    scripts.push(
      `<script${attrs({ async: true, src: `${originOf(ctx.monetizationBase) ?? ''}/api/v1/monetization/embed.js` })}></script>`,
    );

  const brand = ctx.brand?.name || 'Orvane';
  const color =
    ctx.brand?.color && /^#[0-9a-f]{3,8}$/i.test(ctx.brand.color) ? ctx.brand.color : DEFAULT_COLOR;
  const html =
    `<!doctype html>\n<html lang="${escapeHtml(ctx.lang || 'zh')}">\n<head>\n<meta charset="utf-8">\n` +
    `<meta name="viewport" content="width=device-width,initial-scale=1">\n` +
    `<meta http-equiv="Content-Security-Policy" content="${escapeHtml(contentSecurityPolicy(ctx, ads))}">\n` +
    `<title>${escapeHtml(brand)}</title>\n<style>${pageStyle(color)}</style>\n</head>\n<body>\n` +
    `<div class="ql-wrap"><header class="ql-head"><b>${escapeHtml(brand)}</b>${badge(ctx.verify)}</header>\n` +
    `<main class="ql-body">\n${body}\n</main></div>\n${scripts.join('\n')}\n</body>\n</html>\n`;
  return drawn.variant === undefined
    ? { html, skipped: scope.skipped }
    : { html, skipped: scope.skipped, variant: drawn.variant };
}

/** Host names of the modules' addresses, which the builder's preview lets through. */
export function previewAllowList(nodes: readonly ExperienceNode[]): string[] {
  const addresses: unknown[] = [];
  for (const n of nodes) {
    const props = isRecord(n.props) ? n.props : {};
    addresses.push(props.url, props.src);
    if (Array.isArray(props.links))
      for (const l of props.links) if (isRecord(l)) addresses.push(l.url);
  }
  return hostsOf(addresses);
}
