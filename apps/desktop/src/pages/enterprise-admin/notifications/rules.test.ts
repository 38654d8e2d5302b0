// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  CLEARED_QUIET,
  flip,
  groupByDomain,
  inappOnCount,
  minutesToText,
  parseQuietTime,
  pendingCount,
  preferencesBody,
  quietBody,
  quietDraftOf,
  resolvedPreference,
  switchValue,
  type NotificationEvent,
  type NotificationPreference,
} from './rules';

const event = (eventType: string, domain: string, defaults: string[] = []): NotificationEvent => ({
  eventType,
  domain,
  title: eventType,
  severity: 'info',
  defaultChannels: defaults,
});

const low = event('cloud.balance_low', 'cloud', ['inapp', 'im']);
const report = event('ops.daily_report', 'ops', ['inapp']);
const welcome = event('system.welcome', 'system');

describe('notification preferences', () => {
  it('groups events by sorted domain keeping catalogue order', () => {
    const second = event('cloud.check_failed', 'cloud');
    const groups = groupByDomain([report, low, welcome, second]);
    expect(groups.map((g) => g.domain)).toEqual(['cloud', 'ops', 'system']);
    expect(groups[0]?.events.map((e) => e.eventType)).toEqual([
      'cloud.balance_low',
      'cloud.check_failed',
    ]);
  });

  it('resolves user level, then enterprise level, then the default, else off', () => {
    const prefs: NotificationPreference[] = [
      {
        eventType: 'ops.daily_report',
        channel: 'inapp',
        scopeLevel: 'enterprise',
        isEnabled: false,
      },
      { eventType: 'cloud.balance_low', channel: 'im', scopeLevel: 'enterprise', isEnabled: false },
      { eventType: 'cloud.balance_low', channel: 'im', scopeLevel: 'user', isEnabled: true },
    ];
    expect(resolvedPreference(low, 'im', prefs)).toBe(true);
    expect(resolvedPreference(report, 'inapp', prefs)).toBe(false);
    expect(resolvedPreference(low, 'inapp', prefs)).toBe(true);
    expect(resolvedPreference(welcome, 'inapp', prefs)).toBe(false);
  });

  it('flipping a switch twice keeps one pending change holding the earlier value', () => {
    let pending = flip({}, low, 'inapp', []);
    expect(switchValue(pending, low, 'inapp', [])).toBe(false);
    pending = flip(pending, low, 'inapp', []);
    expect(switchValue(pending, low, 'inapp', [])).toBe(true);
    expect(pendingCount(pending, false)).toBe(1);
    expect(pendingCount(pending, true)).toBe(2);
    expect(preferencesBody(pending)).toEqual([
      { eventType: 'cloud.balance_low', channel: 'inapp', isEnabled: true },
    ]);
    expect(inappOnCount([low, report, welcome], flip(pending, report, 'inapp', []), [])).toBe(1);
  });
});

describe('quiet hours', () => {
  it.each([
    ['7:05', 425],
    ['07:05', 425],
    ['00:00', 0],
    ['23:59', 1439],
    ['', null],
    ['  ', null],
  ])('reads %j as %j', (text, minutes) => {
    expect(parseQuietTime(text)).toEqual({ ok: true, minutes });
  });

  it.each(['25:00', '24:00', '7:60', '7:99', '7.05', '7:5', 'ab:cd', '123:00'])(
    'refuses %j',
    (text) => {
      expect(parseQuietTime(text)).toEqual({ ok: false });
    },
  );

  it('shows stored minutes as two-digit hours and minutes', () => {
    expect(minutesToText(425)).toBe('07:05');
    expect(minutesToText(null)).toBe('');
    expect(quietDraftOf({ startMinute: 1320, endMinute: 420, digestEnabled: true })).toEqual({
      start: '22:00',
      end: '07:00',
      digest: true,
    });
  });

  it('clearing sends both times as null and the digest off; half a window or a bad time is refused', () => {
    expect(quietBody(CLEARED_QUIET)).toEqual({
      ok: true,
      body: { scope: 'user', startMinute: null, endMinute: null, digestEnabled: false },
    });
    expect(quietBody({ start: '22:00', end: '', digest: false })).toEqual({
      ok: false,
      field: 'both',
    });
    expect(quietBody({ start: '22:61', end: '07:00', digest: false })).toEqual({
      ok: false,
      field: 'start',
    });
    expect(quietBody({ start: '22:00', end: '24:00', digest: true })).toEqual({
      ok: false,
      field: 'end',
    });
  });
});
