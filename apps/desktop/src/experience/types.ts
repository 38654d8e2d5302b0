// The experience tree and the scan context the renderer reads. The renderer
// runs in the console (the builder's preview) and, as the same source file,
// in Node beside platform-dev (the published page): keep this folder free of
// imports other than its own files (written with their ".ts" ending) and
// type-only ones.

export interface ExperienceNode {
  id?: string;
  type: string;
  props?: Record<string, unknown>;
  visibility?: { region?: string[]; lang?: string[]; segment?: string[] };
  children?: ExperienceNode[];
}

export interface ExperienceVariant {
  id: string;
  nodes: ExperienceNode[];
  weight?: number;
}

export interface ExperienceTree {
  nodes: ExperienceNode[];
  variants?: ExperienceVariant[];
  i18n?: Record<string, Record<string, string>>;
}

export interface RenderContext {
  token?: string;
  allow?: readonly string[];
  brand?: { name?: string; color?: string };
  verify?: { verdict?: string; status?: string };
  lang?: string;
  region?: string;
  segment?: readonly string[];
  apiBase?: string;
  publishableKey?: string;
  sdkUrl?: string;
  ent?: string;
  monetizationBase?: string;
}

export interface RenderResult {
  html: string;
  /** Module types that were left out as unknown, in order of appearance. */
  skipped: string[];
  /** The variant drawn; absent for the base list. */
  variant?: string;
}

/** Turns untrusted HTML into markup that cannot run anything. */
export type Sanitizer = (html: string) => string;

export const MODULE_TYPES = [
  'Text',
  'Image',
  'Video',
  'Audio',
  'Document',
  'Form',
  'Warranty',
  'Discount',
  'Shopping',
  'Link',
  'iFrame',
  'CustomHtml',
  'Hub',
  'AdSlot',
  'AccountHub',
  'Wishlist',
  'ReferralPage',
] as const;

export type ModuleType = (typeof MODULE_TYPES)[number];

export const ACCOUNT_SECTIONS = [
  { key: 'points', label: '积分余额' },
  { key: 'tier', label: '会员等级' },
  { key: 'orders', label: '我的订单' },
  { key: 'referral', label: '推荐好友' },
  { key: 'wishlist', label: '我的心愿单' },
  { key: 'profile', label: '账户资料' },
] as const;

export const PREVIEW_TOKEN = 'PREVIEW0000001';
