import type { BlockedRange, GateContext, GatePolicy } from '@/api/catalogue/routing';
import type { JsonObject } from '@/api/catalogue/request';
import type { ChipColor } from '@/components/status';

// The access gate page's rules: the policy's complete shape, address ranges,
// list input, the test visitor and how decisions and ranges are shown.

export interface IpValidation {
  enabled: boolean;
  blockSuspiciousIps: boolean;
  blockHosting: boolean;
  blockedAsns: number[];
  blockedAsOrgs: string[];
  blockedIpRanges: string[];
  allowedIpRanges: string[];
}

export interface DeviceValidation {
  enabled: boolean;
  allowMobile: boolean;
  allowDesktop: boolean;
  blockChineseBrowser: boolean;
  blockedBrowsers: string[];
  allowedBrowsers: string[];
}

export interface GeoValidation {
  enabled: boolean;
  checkTimezone: boolean;
  checkCountry: boolean;
  allowedCountries: string[];
  blockedCountries: string[];
}

export interface VisitLimits {
  enabled: boolean;
  maxVisits: number;
}

export type GeoMatchLevel = 'none' | 'country' | 'state' | 'city';

export interface OrderValidation {
  enabled: boolean;
  checkRedeemed: boolean;
  checkRefunded: boolean;
  geoMatchLevel: GeoMatchLevel;
}

export interface Strategies {
  ipValidation: IpValidation;
  deviceValidation: DeviceValidation;
  geoValidation: GeoValidation;
  visitLimits: VisitLimits;
  orderValidation: OrderValidation;
}

export interface Policy {
  enabled: boolean;
  template: string;
  denyAction: { mode: 'block' | 'cloak'; cloakUrl: string };
  strategies: Strategies;
}

function obj(v: unknown): Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v)
    ? (v as Record<string, unknown>)
    : {};
}

function bool(v: unknown, fallback: boolean): boolean {
  return typeof v === 'boolean' ? v : fallback;
}

function texts(v: unknown): string[] {
  return Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : [];
}

/** The policy as the page edits it: every field there, with the backend's defaults. */
export function completePolicy(raw: GatePolicy | undefined): Policy {
  const p = obj(raw);
  const da = obj(p.denyAction);
  const s = obj(p.strategies);
  const ip = obj(s.ipValidation);
  const dev = obj(s.deviceValidation);
  const geo = obj(s.geoValidation);
  const visits = obj(s.visitLimits);
  const order = obj(s.orderValidation);
  const level = order.geoMatchLevel;
  return {
    enabled: bool(p.enabled, false),
    template: typeof p.template === 'string' ? p.template : 'custom',
    denyAction: {
      mode: da.mode === 'cloak' ? 'cloak' : 'block',
      cloakUrl: typeof da.cloakUrl === 'string' ? da.cloakUrl : '',
    },
    strategies: {
      ipValidation: {
        enabled: bool(ip.enabled, false),
        blockSuspiciousIps: bool(ip.blockSuspiciousIps, false),
        blockHosting: bool(ip.blockHosting, false),
        blockedAsns: Array.isArray(ip.blockedAsns)
          ? ip.blockedAsns.filter((n): n is number => typeof n === 'number')
          : [],
        blockedAsOrgs: texts(ip.blockedAsOrgs),
        blockedIpRanges: texts(ip.blockedIpRanges),
        allowedIpRanges: texts(ip.allowedIpRanges),
      },
      deviceValidation: {
        enabled: bool(dev.enabled, false),
        allowMobile: bool(dev.allowMobile, true),
        allowDesktop: bool(dev.allowDesktop, true),
        blockChineseBrowser: bool(dev.blockChineseBrowser, false),
        blockedBrowsers: texts(dev.blockedBrowsers),
        allowedBrowsers: texts(dev.allowedBrowsers),
      },
      geoValidation: {
        enabled: bool(geo.enabled, false),
        checkTimezone: bool(geo.checkTimezone, false),
        checkCountry: bool(geo.checkCountry, false),
        allowedCountries: texts(geo.allowedCountries),
        blockedCountries: texts(geo.blockedCountries),
      },
      visitLimits: {
        enabled: bool(visits.enabled, false),
        maxVisits: typeof visits.maxVisits === 'number' ? visits.maxVisits : 10,
      },
      orderValidation: {
        enabled: bool(order.enabled, false),
        checkRedeemed: bool(order.checkRedeemed, false),
        checkRefunded: bool(order.checkRefunded, false),
        geoMatchLevel:
          level === 'country' || level === 'state' || level === 'city' ? level : 'none',
      },
    },
  };
}

/** The policy as saved: a custom one. Its groups are plain JSON records. */
export function policyBody(policy: Policy): GatePolicy {
  return {
    ...policy,
    template: 'custom',
    strategies: policy.strategies as unknown as JsonObject,
  };
}

/** Replaces one strategy group's fields. */
export function withStrategy<K extends keyof Strategies>(
  policy: Policy,
  key: K,
  change: Partial<Strategies[K]>,
): Policy {
  return {
    ...policy,
    strategies: { ...policy.strategies, [key]: { ...policy.strategies[key], ...change } },
  };
}

/** An entry below 1 or not a number becomes 1. */
export function maxVisitsOf(text: string): number {
  const n = Math.floor(Number(text));
  return text.trim() === '' || !Number.isFinite(n) || n < 1 ? 1 : n;
}

export const BROWSER_SUGGESTIONS = [
  'chrome',
  'safari',
  'firefox',
  'edge',
  'opera',
  'samsung',
  'wechat',
  'alipay',
  'qq',
  'uc',
  'baidu',
  'sogou',
] as const;

/** The typed text split at commas and white space, empty parts dropped. */
export function splitEntries(text: string): string[] {
  return text.split(/[\s,，]+/).filter((p) => p !== '');
}

/** `current` followed by the new parts it does not hold yet. */
export function appendEntries<T>(current: readonly T[], parts: readonly T[]): T[] {
  const out = [...current];
  for (const p of parts) if (!out.includes(p)) out.push(p);
  return out;
}

/** ASN entries as numbers; what is not a positive finite number is dropped. */
export function asnEntries(parts: readonly string[]): number[] {
  return parts.map(Number).filter((n) => Number.isFinite(n) && n > 0);
}

/** Up to 8 suggestions not chosen yet. */
export function openSuggestions(
  suggestions: readonly string[],
  chosen: readonly string[],
): string[] {
  return suggestions.filter((s) => !chosen.includes(s)).slice(0, 8);
}

// ---- addresses -----------------------------------------------------------

const V4 = /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/;

function isV4(text: string): boolean {
  const m = V4.exec(text);
  return m !== null && m.slice(1).every((g) => Number(g) <= 255);
}

function isV6(text: string): boolean {
  if (!/^[0-9a-fA-F:.]+$/.test(text) || text.includes(':::')) return false;
  const halves = text.split('::');
  if (halves.length > 2) return false;
  const groups = (half: string): string[] | null => {
    if (half === '') return [];
    const parts = half.split(':');
    const out: string[] = [];
    for (const [i, p] of parts.entries()) {
      if (i === parts.length - 1 && p.includes('.')) {
        if (!isV4(p)) return null;
        out.push('0', '0');
      } else if (/^[0-9a-fA-F]{1,4}$/.test(p)) {
        out.push(p);
      } else {
        return null;
      }
    }
    return out;
  };
  const head = groups(halves[0] ?? '');
  const tail = halves.length === 2 ? groups(halves[1] ?? '') : [];
  if (!head || !tail) return false;
  if (halves[0]?.includes('.') && halves.length === 2) return false;
  const n = head.length + tail.length;
  return halves.length === 2 ? n <= 7 : n === 8;
}

/**
 * One address or a CIDR range: IPv4 as four groups of one to three digits
 * each at most 255, "/" 0-32; IPv6 text with "/" 0-128. Spaces around are ignored.
 */
export function isValidRange(text: string): boolean {
  const t = text.trim();
  const [address = '', prefix, extra] = t.split('/');
  if (extra !== undefined) return false;
  const v4 = isV4(address);
  if (!v4 && !isV6(address)) return false;
  if (prefix === undefined) return true;
  if (!/^\d{1,3}$/.test(prefix)) return false;
  return Number(prefix) <= (v4 ? 32 : 128);
}

/** A 32-bit address number as a dotted quad, most significant byte first, unsigned. */
export function dottedQuad(n: number): string {
  const u = n >>> 0;
  return [u >>> 24, (u >>> 16) & 255, (u >>> 8) & 255, u & 255].join('.');
}

/** The range's first and last address: the numbers of IPv4 ranges, else the texts. */
export function rangeEnds(entry: BlockedRange): { start: string; end: string } {
  const start = typeof entry.startIp === 'number' ? dottedQuad(entry.startIp) : (entry.start ?? '');
  const end = typeof entry.endIp === 'number' ? dottedQuad(entry.endIp) : (entry.end ?? start);
  return { start, end };
}

export function isBaseline(entry: BlockedRange): boolean {
  return entry.enterpriseId === undefined;
}

// ---- the cloak address ----------------------------------------------------

export interface UrlCheck {
  error: string | null;
  warning: string | null;
}

function allowed(host: string, domains: readonly string[]): boolean {
  return domains.some((raw) => {
    const d = raw.trim().toLowerCase().replace(/^\*\./, '');
    return d !== '' && (host === d || host.endsWith(`.${d}`));
  });
}

/**
 * The cloak address must be an absolute https URL; a host off the redirect
 * allowlist is only warned about here (the server refuses it).
 */
export function checkCloakUrl(url: string, domains: readonly string[] | null): UrlCheck {
  const text = url.trim();
  if (text === '') return { error: '斗篷跳转需填写目标 URL', warning: null };
  let parsed: URL;
  try {
    parsed = new URL(text);
  } catch {
    return { error: '需填绝对 URL(https://…)', warning: null };
  }
  if (parsed.protocol !== 'https:' || parsed.hostname === '')
    return { error: '需填绝对 URL(https://…)', warning: null };
  if (domains && !allowed(parsed.hostname.toLowerCase(), domains))
    return {
      error: null,
      warning: `域名 ${parsed.hostname} 不在扫码目的地白名单,保存时会被拒绝(可在「白名单」页添加)`,
    };
  return { error: null, warning: null };
}

// ---- the test visitor -------------------------------------------------------

export interface TestFields {
  ip: string;
  country: string;
  timezone: string;
  userTimezone: string;
  visitCount: string;
  orderId: string;
  userAgent: string;
}

export const INITIAL_TEST: TestFields = {
  ip: '',
  country: 'US',
  timezone: 'America/Los_Angeles',
  userTimezone: 'America/Los_Angeles',
  visitCount: '1',
  orderId: '',
  userAgent: '',
};

/** The visitor context as sent; an invalid count or 0 becomes 1. */
export function gateContext(f: TestFields): GateContext {
  const n = Math.floor(Number(f.visitCount));
  const context: GateContext = {
    ip: f.ip.trim(),
    geo: { country: f.country.trim(), timezone: f.timezone.trim() },
    userTimezone: f.userTimezone.trim(),
    visitCount: Number.isFinite(n) && n >= 1 ? n : 1,
    order: { id: f.orderId.trim() },
  };
  const ua = f.userAgent.trim();
  if (ua !== '') context.userAgent = ua;
  return context;
}

export interface DecisionView {
  label: string;
  color: ChipColor;
  shield: boolean;
}

export function decisionView(kind: string): DecisionView {
  switch (kind) {
    case 'allow':
      return { label: '放行', color: 'success', shield: true };
    case 'deny':
      return { label: '拒绝', color: 'danger', shield: false };
    case 'challenge':
      return { label: '挑战', color: 'warning', shield: false };
    default:
      return { label: kind, color: 'default', shield: false };
  }
}

export const GEO_MATCH_LEVELS: readonly { value: GeoMatchLevel; label: string }[] = [
  { value: 'none', label: '不验证' },
  { value: 'country', label: '国家' },
  { value: 'state', label: '国家+州' },
  { value: 'city', label: '国家+州+城市' },
];
