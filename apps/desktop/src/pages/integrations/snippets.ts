// The embed wizard's code snippets. Typed tokens and keys go into HTML
// attributes and JavaScript strings, so each is escaped for the place it
// lands in: a value can never end its attribute or string and add markup
// or code of its own.

export type EmbedMode = 'badge' | 'inline' | 'full' | 'headless' | 'platform-app';

export interface ModeInfo {
  key: EmbedMode;
  label: string;
  fit: string;
  fusion: number;
  note: string;
}

export const EMBED_MODES: readonly ModeInfo[] = [
  { key: 'badge', label: '徽标', fit: '任意站 · 零开发', fusion: 1, note: '轻量验真链接,复制即用' },
  {
    key: 'inline',
    label: '原生徽标',
    fit: '任意站 · 想融入设计',
    fusion: 3,
    note: 'Web Component,继承宿主字体,可用 CSS 变量改色',
  },
  {
    key: 'full',
    label: '完整体验页',
    fit: '任意站 · 要整页体验',
    fusion: 2,
    note: 'sandbox iframe,验真/表单/抽奖整页',
  },
  {
    key: 'headless',
    label: 'headless SDK',
    fit: 'headless 前端团队',
    fusion: 4,
    note: 'UI 全自渲染;需先配来源白名单',
  },
  {
    key: 'platform-app',
    label: '平台 App',
    fit: 'Shopify / Shoplazza',
    fusion: 4,
    note: '应用市场一键安装,主题编辑器拖块',
  },
];

export const TOKEN_PLACEHOLDER = '<TOKEN>';
export const KEY_PLACEHOLDER = '<PUBLISHABLE_KEY>';

/** Text for a double-quoted HTML attribute value. */
export function escapeAttribute(text: string): string {
  return text
    .replace(/&/g, '&amp;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;');
}

/**
 * A JavaScript string literal (double-quoted) that stays one string also
 * inside an HTML script element: "<", line separators and the like escaped.
 */
export function jsString(text: string): string {
  return JSON.stringify(text)
    .replace(/</g, '\\u003c')
    .replace(/>/g, '\\u003e')
    .replace(/&/g, '\\u0026')
    .replace(/\u2028/g, '\\u2028')
    .replace(/\u2029/g, '\\u2029');
}

export interface SnippetInput {
  mode: EmbedMode;
  edgeBase: string;
  apiBase: string;
  token: string;
  publishableKey: string;
}

function withoutTrailingSlash(base: string): string {
  return base.replace(/\/+$/, '');
}

export function snippet({ mode, edgeBase, apiBase, token, publishableKey }: SnippetInput): string {
  const edge = withoutTrailingSlash(edgeBase);
  const t = token.trim() || TOKEN_PLACEHOLDER;
  const pk = publishableKey.trim() || KEY_PLACEHOLDER;
  const script = `<script async src="${escapeAttribute(`${edge}/embed.js`)}"></script>`;
  const tokenAttr = `data-quilora-token="${escapeAttribute(t)}"`;
  switch (mode) {
    case 'badge':
      return `${script}\n<span ${tokenAttr}></span>`;
    case 'inline':
      return [
        script,
        `<span ${tokenAttr} data-quilora-mode="inline"></span>`,
        '<!-- 主题:<span style="--quilora-bg:#eef;--quilora-fg:#225;--quilora-radius:8px">…</span> 包裹即可 -->',
      ].join('\n');
    case 'full':
      return `${script}\n<div ${tokenAttr} data-quilora-mode="full"></div>`;
    case 'headless':
      return [
        "import { createOrvaneClient } from '@orvane/embed-sdk';",
        '',
        'const orvane = createOrvaneClient({',
        `  apiBase: ${jsString(withoutTrailingSlash(apiBase))},`,
        `  edgeBase: ${jsString(edge)},`,
        `  publishableKey: ${jsString(pk)},`,
        '});',
        `const verdict = await orvane.quilora.verify(${jsString(t)});`,
      ].join('\n');
    case 'platform-app':
      return [
        '// 平台 App 无需手贴代码 —— 在「新增连接」选平台后一键安装,',
        '// 授权回调后自动注入体验块。',
      ].join('\n');
  }
}
