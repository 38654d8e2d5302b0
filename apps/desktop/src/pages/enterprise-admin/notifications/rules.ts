// The notification preferences page's rules: the matrix of events by
// domain, the switches (pending change, else the resolved preference), the
// quiet hours as hour-and-minute text, and what a save sends.

export type Channel = 'inapp' | 'im';
export const CHANNELS: readonly Channel[] = ['inapp', 'im'];

export interface NotificationEvent {
  eventType: string;
  domain: string;
  title: string;
  severity: string;
  defaultChannels: readonly string[];
}

export interface NotificationPreference {
  eventType: string;
  channel: string;
  scopeLevel: string;
  isEnabled: boolean;
}

export interface QuietHours {
  startMinute: number | null;
  endMinute: number | null;
  digestEnabled: boolean;
}

export const DOMAIN_LABELS: Readonly<Record<string, string>> = {
  health: '账号健康',
  ops: '运营',
  buyer: '买家',
  seller: '店铺',
  finance: '财务',
  ads: '广告',
  cloud: '云主机',
  openclaw: 'AI',
  intel: '选品',
  supply: '供应链',
  sharing: '账号共享',
  hris: '组织',
  shield: '安全',
  platform: '平台',
  products: '商品',
  integrations: '集成',
  system: '系统',
};

export function domainLabel(domain: string): string {
  return DOMAIN_LABELS[domain] ?? domain;
}

export function switchKey(eventType: string, channel: Channel): string {
  return `${eventType}::${channel}`;
}

export interface DomainGroup {
  domain: string;
  events: NotificationEvent[];
}

/** Events grouped by domain, domains sorted by key, events in catalogue order. */
export function groupByDomain(events: readonly NotificationEvent[]): DomainGroup[] {
  const groups = new Map<string, NotificationEvent[]>();
  for (const e of events) {
    const list = groups.get(e.domain) ?? [];
    list.push(e);
    groups.set(e.domain, list);
  }
  return [...groups.keys()]
    .sort((a, b) => (a < b ? -1 : a > b ? 1 : 0))
    .map((domain) => ({ domain, events: groups.get(domain) ?? [] }));
}

/** The user's switch, else the enterprise's, else the catalogue default, else off. */
export function resolvedPreference(
  event: NotificationEvent,
  channel: Channel,
  preferences: readonly NotificationPreference[],
): boolean {
  const of = (user: boolean): NotificationPreference | undefined =>
    preferences.find(
      (p) =>
        p.eventType === event.eventType &&
        p.channel === channel &&
        (p.scopeLevel === 'user') === user,
    );
  const chosen = of(true) ?? of(false);
  if (chosen) return chosen.isEnabled;
  return event.defaultChannels.includes(channel);
}

/** Pending switch changes by switch key; a flipped-back switch keeps its entry. */
export type PendingSwitches = Readonly<Record<string, boolean>>;

export function switchValue(
  pending: PendingSwitches,
  event: NotificationEvent,
  channel: Channel,
  preferences: readonly NotificationPreference[],
): boolean {
  const key = switchKey(event.eventType, channel);
  return key in pending ? Boolean(pending[key]) : resolvedPreference(event, channel, preferences);
}

export function flip(
  pending: PendingSwitches,
  event: NotificationEvent,
  channel: Channel,
  preferences: readonly NotificationPreference[],
): PendingSwitches {
  return {
    ...pending,
    [switchKey(event.eventType, channel)]: !switchValue(pending, event, channel, preferences),
  };
}

/** The number the save button shows: pending switches, plus one for pending quiet hours. */
export function pendingCount(pending: PendingSwitches, quietPending: boolean): number {
  return Object.keys(pending).length + (quietPending ? 1 : 0);
}

/** The switch list a save sends. */
export function preferencesBody(
  pending: PendingSwitches,
): { eventType: string; channel: Channel; isEnabled: boolean }[] {
  return Object.entries(pending).map(([key, isEnabled]) => {
    const at = key.lastIndexOf('::');
    return {
      eventType: key.slice(0, at),
      channel: key.slice(at + 2) as Channel,
      isEnabled,
    };
  });
}

/** Minutes after midnight as "HH:MM"; empty for none. */
export function minutesToText(minutes: number | null | undefined): string {
  if (minutes === null || minutes === undefined || !Number.isFinite(minutes)) return '';
  const m = Math.max(0, Math.min(1439, Math.trunc(minutes)));
  return `${String(Math.floor(m / 60)).padStart(2, '0')}:${String(m % 60).padStart(2, '0')}`;
}

export type QuietParse = { ok: true; minutes: number | null } | { ok: false };

/**
 * "7:05" → 425 minutes; empty text → none. An hour above 23 or minutes
 * above 59 are refused, as is any other form ("7.05", "7:5").
 */
export function parseQuietTime(text: string): QuietParse {
  const t = text.trim();
  if (t === '') return { ok: true, minutes: null };
  const m = /^(\d{1,2}):(\d{2})$/.exec(t);
  if (!m) return { ok: false };
  const hours = Number(m[1]);
  const minutes = Number(m[2]);
  if (hours > 23 || minutes > 59) return { ok: false };
  return { ok: true, minutes: hours * 60 + minutes };
}

export interface QuietDraft {
  start: string;
  end: string;
  digest: boolean;
}

export function quietDraftOf(stored: QuietHours | null | undefined): QuietDraft {
  return {
    start: minutesToText(stored?.startMinute),
    end: minutesToText(stored?.endMinute),
    digest: stored?.digestEnabled ?? false,
  };
}

export const CLEARED_QUIET: QuietDraft = { start: '', end: '', digest: false };

export type QuietCheck =
  | {
      ok: true;
      body: {
        scope: 'user';
        startMinute: number | null;
        endMinute: number | null;
        digestEnabled: boolean;
      };
    }
  | { ok: false; field: 'start' | 'end' | 'both' };

/** The quiet hours a save sends, or which field is wrong. */
export function quietBody(draft: QuietDraft): QuietCheck {
  const start = parseQuietTime(draft.start);
  if (!start.ok) return { ok: false, field: 'start' };
  const end = parseQuietTime(draft.end);
  if (!end.ok) return { ok: false, field: 'end' };
  if ((start.minutes === null) !== (end.minutes === null)) return { ok: false, field: 'both' };
  return {
    ok: true,
    body: {
      scope: 'user',
      startMinute: start.minutes,
      endMinute: end.minutes,
      digestEnabled: draft.digest,
    },
  };
}

/** The quiet-hours tile: "22:00–07:00" when both are set, else none. */
export function quietSummary(draft: QuietDraft): string | null {
  return draft.start !== '' && draft.end !== '' ? `${draft.start}–${draft.end}` : null;
}

export function inappOnCount(
  events: readonly NotificationEvent[],
  pending: PendingSwitches,
  preferences: readonly NotificationPreference[],
): number {
  return events.filter((e) => switchValue(pending, e, 'inapp', preferences)).length;
}
