// What a code is bound to, as the target editor holds it, and how a link
// target's address is composed from a scan domain and a path.
import type { SkuListing } from '@/api/catalogue/products';

export type TargetType = 'sku' | 'url' | 'group';

export interface BindTarget {
  resolutionType: TargetType;
  /** The SKU id of a "sku" target. */
  ref: string;
  /** The landing address of a "url" target. */
  url: string;
  /** Shown, never sent. */
  label: string;
}

export const EMPTY_SKU_TARGET: BindTarget = { resolutionType: 'sku', ref: '', url: '', label: '' };

export interface TargetTypeChoice {
  key: TargetType;
  label: string;
  tooltip: string;
  disabled: boolean;
}

export const TARGET_TYPES: readonly TargetTypeChoice[] = [
  { key: 'sku', label: '商品', tooltip: '整批指向同一款商品', disabled: false },
  { key: 'url', label: '自定义链接', tooltip: '指向你的落地页(限白名单域名)', disabled: false },
  { key: 'group', label: '分组', tooltip: '需先建商品分组(后续上线)', disabled: true },
];

const TYPE_LABELS: Record<string, string> = {
  item: '单品',
  sku: '商品',
  group: '分组',
  url: '自定义链接',
};

/** The type's label on this page; unknown types raw. */
export function typeLabel(type: string): string {
  return TYPE_LABELS[type] ?? type;
}

/** A target the backend can bind: a link with an address, or a reference. */
export function isComplete(target: BindTarget): boolean {
  return target.resolutionType === 'url' ? target.url !== '' : target.ref !== '';
}

export interface PreviewTarget {
  type: TargetType;
  /** The link of a link target, the label of another. */
  text: string;
}

export function previewOf(target: BindTarget | null): PreviewTarget | null {
  if (target === null) return null;
  if (target.resolutionType === 'url') {
    return target.url !== '' ? { type: 'url', text: target.url } : null;
  }
  return target.ref !== '' ? { type: target.resolutionType, text: target.label } : null;
}

/** "https://" + domain + path, where a path not starting with "/" gets one. */
export function composeLink(domain: string, path: string): string {
  const p = path.trim();
  return `https://${domain}${p === '' || p.startsWith('/') ? p : `/${p}`}`;
}

/** The domain and path fields of a link target; `edited` once the user changed either. */
export interface LinkDraft {
  domain: string;
  path: string;
  edited: boolean;
}

export function freshLinkDraft(defaultDomain: string): LinkDraft {
  return { domain: defaultDomain, path: '', edited: false };
}

/**
 * The address a link target holds. A code loaded with a link keeps that link
 * until the domain or path is edited: composing one from the default domain
 * would misstate where the code leads, and binding it would overwrite the
 * real page.
 */
export function linkAddress(draft: LinkDraft, loadedUrl: string): string {
  if (!draft.edited && loadedUrl !== '') return loadedUrl;
  return composeLink(draft.domain, draft.path);
}

/** "<SKU name, else product name>(<SKU code>)". */
export function skuText(sku: Pick<SkuListing, 'skuName' | 'productName' | 'skuCode'>): string {
  const name =
    sku.skuName !== undefined && sku.skuName !== '' ? sku.skuName : (sku.productName ?? '');
  return `${name}(${sku.skuCode})`;
}

/** The name a chosen SKU is labelled with. */
export function skuName(sku: Pick<SkuListing, 'skuName' | 'productName'>): string {
  return sku.skuName !== undefined && sku.skuName !== '' ? sku.skuName : (sku.productName ?? '');
}

/** The sentence after a successful bind or re-bind. */
export function boundReport(action: '绑定' | '改绑', label: string): string {
  const to = label !== '' ? ` → ${label}` : '';
  return `${action}成功,码已就绪${to}。码不用重印,改动即时生效。`;
}

/** The report after a whole batch was bound. */
export function batchReport(bound: number, label: string): string {
  const to = label !== '' ? ` → ${label}` : '';
  return `已整批绑定:本批 ${String(bound)} 个空白码已就绪${to}。`;
}

/** "此码 BW12345678… · 改目的地不用重印", or the sample's wording. */
export function previewCaption(token: string | null): string {
  const which = token !== null && token !== '' ? `此码 ${token.slice(0, 10)}…` : '示例码';
  return `${which} · 改目的地不用重印`;
}
