// What the profile page reads from a profile: its display key, search text,
// consent, data quality, RFM tags and merge log lines.
import type { MergeRecord, Profile } from '@/api/catalogue/profiles';
import { formatDateTime } from '@/components/format';

export type Tone = 'default' | 'success' | 'warning' | 'danger';

function isObject(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** The strong identifiers, key → value. */
export function profileKeys(profile: { keys?: unknown }): [string, unknown][] {
  return isObject(profile.keys) ? Object.entries(profile.keys) : [];
}

function shown(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  return value === undefined ? '' : JSON.stringify(value);
}

/** E-mail, else phone, else the first key as "key: value", else "(无强标识)". */
export function displayKey(profile: { keys?: unknown }): string {
  const keys = isObject(profile.keys) ? profile.keys : {};
  if (typeof keys.email === 'string') return keys.email;
  if (typeof keys.phone === 'string') return keys.phone;
  const first = profileKeys(profile)[0];
  return first ? `${first[0]}: ${shown(first[1])}` : '(无强标识)';
}

function attrs(profile: Pick<Profile, 'attrs'>): Record<string, unknown> {
  return isObject(profile.attrs) ? profile.attrs : {};
}

export function riskTags(profile: Pick<Profile, 'attrs'>): string[] {
  const tags = attrs(profile).riskTags;
  return Array.isArray(tags) ? tags.filter((t): t is string => typeof t === 'string') : [];
}

/** `attrs.consent.ad_signals` when it is a boolean; otherwise unknown. */
export function adConsent(profile: Pick<Profile, 'attrs'>): boolean | undefined {
  const consent = attrs(profile).consent;
  return isObject(consent) && typeof consent.ad_signals === 'boolean'
    ? consent.ad_signals
    : undefined;
}

function searchText(profile: Profile): string {
  return [
    displayKey(profile),
    ...profileKeys(profile).map(([k, v]) => `${k} ${shown(v)}`),
    ...riskTags(profile),
    profile.id,
  ]
    .join(' ')
    .toLowerCase();
}

/** The profiles whose key, identifiers, risk tags or id hold the term. */
export function matchingProfiles(profiles: readonly Profile[], term: string): readonly Profile[] {
  const t = term.trim().toLowerCase();
  if (t === '') return profiles;
  return profiles.filter((p) => searchText(p).includes(t));
}

export interface DataQuality {
  qualityScore?: number;
  checks?: {
    email?: { deliverable?: boolean };
    phone?: { exists?: boolean };
    whatsapp?: { registered?: boolean };
  };
  checkedAt?: string;
  status?: string;
  invalidContact?: boolean;
}

export function dataQuality(profile: Pick<Profile, 'attrs'>): DataQuality | undefined {
  const q = attrs(profile).dataQuality;
  return isObject(q) ? q : undefined;
}

export function qualityLevel(score: number | undefined): { tone: Tone; text: string } {
  if (score === undefined || !Number.isFinite(score)) return { tone: 'default', text: '未评分' };
  if (score >= 80) return { tone: 'success', text: '高质量身份' };
  if (score >= 50) return { tone: 'warning', text: '可用,建议补全' };
  return { tone: 'danger', text: '低质量,慎用回灌' };
}

/** "通过", "未通过" or "未检测". */
export function checkText(value: boolean | undefined): string {
  if (value === true) return '通过';
  if (value === false) return '未通过';
  return '未检测';
}

/** "rfm:…" in any case, or R, F or M followed by a digit. */
export function isRfmTag(tag: string): boolean {
  return /^rfm:/i.test(tag) || /^[RFM]\d/i.test(tag);
}

/** For R, F and M in turn, the first tag that is the letter (any case) and digits. */
export function rfmPoints(tags: readonly string[]): { label: string; value: number }[] {
  const out: { label: string; value: number }[] = [];
  for (const letter of ['R', 'F', 'M']) {
    const tag = tags.find((t) => new RegExp(`^${letter}\\d+$`, 'i').test(t));
    if (tag !== undefined) out.push({ label: letter, value: Number(tag.slice(1)) });
  }
  return out;
}

export const INTENT_KINDS = [
  { kind: 'wishlist', label: '心愿单' },
  { kind: 'recently_viewed', label: '最近浏览' },
  { kind: 'saved_cart', label: '存车' },
] as const;

/** "拆分 abcdefgh → 12345678 2026/12/20 10:00:00" for a log entry. */
export function mergeLogLine(entry: MergeRecord['log'][number]): string {
  const kind = entry.reason === 'manual_unmerge' ? '拆分' : '合并';
  return `${kind} ${entry.fromProfile.slice(0, 8)} → ${entry.intoProfile.slice(0, 8)} ${formatDateTime(entry.ts)}`;
}

export interface ProfileEvent {
  kind: string;
  ref: string;
  amount?: number;
  /** The profile the event was first recorded on (a merged child's id). */
  originProfile?: string;
  ts: string;
}

const EVENT_KINDS: Record<string, string> = {
  scan: '扫码',
  receipt: '小票',
  registration: '保修登记',
};

/** The recent events the profile read carries, and how many it has in all. */
export function profileEvents(profile: Profile): { events: ProfileEvent[]; total: number } {
  const list = Array.isArray(profile.events) ? (profile.events as unknown[]) : [];
  const events = list.flatMap((e): ProfileEvent[] => {
    if (!isObject(e) || typeof e.kind !== 'string') return [];
    const event: ProfileEvent = {
      kind: e.kind,
      ref: typeof e.ref === 'string' ? e.ref : '',
      ts: typeof e.ts === 'string' ? e.ts : '',
    };
    if (typeof e.amount === 'number') event.amount = e.amount;
    if (typeof e.originProfile === 'string' && e.originProfile !== '')
      event.originProfile = e.originProfile;
    return [event];
  });
  const total =
    typeof profile.eventCount === 'number' && profile.eventCount >= events.length
      ? profile.eventCount
      : events.length;
  return { events, total };
}

/** "小票 RC-1 · ¥128.50 · 来自 abcdefgh" — the origin only when it is another profile. */
export function eventLine(event: ProfileEvent, profileId: string): string {
  const parts = [EVENT_KINDS[event.kind] ?? event.kind];
  if (event.ref) parts.push(event.ref);
  if (event.amount !== undefined) parts.push(`¥${event.amount.toFixed(2)}`);
  if (event.originProfile && event.originProfile !== profileId)
    parts.push(`来自 ${event.originProfile.slice(0, 8)}`);
  return parts.join(' · ');
}
