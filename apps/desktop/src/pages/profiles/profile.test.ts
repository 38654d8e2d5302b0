import { describe, expect, it } from 'vitest';
import type { Profile } from '@/api/catalogue/profiles';
import {
  adConsent,
  checkText,
  displayKey,
  eventLine,
  isRfmTag,
  matchingProfiles,
  mergeLogLine,
  profileEvents,
  qualityLevel,
  rfmPoints,
} from './profile';

const profile = (id: string, extra: Partial<Profile> = {}): Profile => ({ id, ...extra });

describe('profile reading', () => {
  it.each<[Profile['keys'], string]>([
    [{ phone: '+8613900000000', wechat: 'wx_1' }, '+8613900000000'],
    [{ wechat: 'wx_1', email: 'a@example.com' }, 'a@example.com'],
    [{ wechat: 'wx_1', member: 'M1' }, 'wechat: wx_1'],
    [{ email: 5, member: 'M1' }, 'email: 5'],
    [{}, '(无强标识)'],
    [undefined, '(无强标识)'],
  ])('keys %j show %s', (keys, shown) => {
    expect(displayKey({ keys })).toBe(shown);
  });

  it('searches key, identifiers, risk tags and id, ignoring case', () => {
    const list = [
      profile('p-1', { keys: { email: 'Li.Na@Example.com' } }),
      profile('p-2', {
        keys: { phone: '+86139', wechat: 'WX_abc' },
        attrs: { riskTags: ['proxy_ip'] },
      }),
      profile('P-3'),
    ];
    const ids = (term: string): string[] => matchingProfiles(list, term).map((p) => p.id);
    expect(ids('  li.na ')).toEqual(['p-1']);
    expect(ids('wechat wx_')).toEqual(['p-2']);
    expect(ids('PROXY')).toEqual(['p-2']);
    expect(ids('p-3')).toEqual(['P-3']);
    expect(ids('无强标识')).toEqual(['P-3']);
    expect(ids('')).toEqual(['p-1', 'p-2', 'P-3']);
    expect(ids('nobody')).toEqual([]);
  });

  it.each([
    [{ consent: { ad_signals: false } }, false],
    [{ consent: { ad_signals: true } }, true],
    [{ consent: { ad_signals: 'no' } }, undefined],
    [{}, undefined],
  ])('consent of %j is %s', (attrs, consent) => {
    expect(adConsent({ attrs })).toBe(consent);
  });

  it.each<[number | undefined, string, string]>([
    [undefined, 'default', '未评分'],
    [80, 'success', '高质量身份'],
    [79, 'warning', '可用,建议补全'],
    [50, 'warning', '可用,建议补全'],
    [49.9, 'danger', '低质量,慎用回灌'],
  ])('score %s is %s %s', (score, tone, text) => {
    expect(qualityLevel(score)).toEqual({ tone, text });
  });

  it('reads checks as passed, failed or not checked', () => {
    expect([true, false, undefined].map(checkText)).toEqual(['通过', '未通过', '未检测']);
  });

  it('finds RFM tags and their points', () => {
    const tags = ['R4', 'f2', 'vip', 'rfm:champion'];
    expect(tags.filter(isRfmTag)).toEqual(['R4', 'f2', 'rfm:champion']);
    expect(rfmPoints(tags)).toEqual([
      { label: 'R', value: 4 },
      { label: 'F', value: 2 },
    ]);
    expect(rfmPoints(['R4x', 'M10', 'm3'])).toEqual([{ label: 'M', value: 10 }]);
  });

  it('writes merge log lines with the first 8 characters of both ids', () => {
    const entry = {
      id: 'm',
      fromProfile: 'abcdefgh-master',
      intoProfile: '12345678-child',
      ts: '2026-12-20T02:00:00Z',
    };
    expect(mergeLogLine({ ...entry, reason: 'manual_unmerge' })).toMatch(
      /^拆分 abcdefgh → 12345678 2026\/12\/20 \d\d:00:00$/,
    );
    expect(mergeLogLine({ ...entry, reason: 'identity_match' })).toMatch(
      /^合并 abcdefgh → 12345678 /,
    );
  });

  it('reads the recent events, drops malformed ones and names a merged child as origin', () => {
    const read = profileEvents(
      profile('master-1', {
        eventCount: 120,
        events: [
          { kind: 'receipt', ref: 'RC-1', amount: 128.5, originProfile: 'master-1', ts: 't1' },
          { kind: 'scan', ref: 'QR9', originProfile: 'child-77x', ts: 't2' },
          { ref: 'no kind' },
          'text',
          { kind: 'webinar', ts: 't3' },
        ],
      }),
    );
    expect(read.total).toBe(120);
    expect(read.events.map((e) => eventLine(e, 'master-1'))).toEqual([
      '小票 · RC-1 · ¥128.50',
      '扫码 · QR9 · 来自 child-77',
      'webinar',
    ]);
    // A count smaller than the list (or none) is the list's length.
    expect(
      profileEvents(profile('p', { eventCount: 1, events: [{ kind: 'scan' }, { kind: 'scan' }] }))
        .total,
    ).toBe(2);
    expect(profileEvents(profile('p'))).toEqual({ events: [], total: 0 });
  });
});
