// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  covertText,
  deviceText,
  geoText,
  knownStatus,
  timeline,
  traceStageText,
  track,
} from './describe';

describe('code detail wording', () => {
  it.each([
    [{ province: '浙江', city: '杭州' }, '浙江·杭州'],
    [{ country: 'CN', countryName: '中国', region: '广东', city: '深圳' }, 'CN·广东·深圳'],
    [{ cc: 'US', state: 'CA' }, 'US·CA'],
    [{ lat: 1, lng: 2 }, 'lat:1 · lng:2'],
    [{}, '—'],
    ['杭州', '杭州'],
    [undefined, '—'],
  ])('geo %j reads %s', (geo, text) => {
    expect(geoText(geo)).toBe(text);
  });

  it.each([
    [{ os: 'iOS', browser: 'Safari', model: 'iPhone' }, 'iOS · Safari · iPhone'],
    [{ platform: 'Android', ua: 'WeChat' }, 'Android · WeChat'],
    [{ vendor: 'x', screen: { w: 3 } }, 'vendor:x · screen:(w:3)'],
  ])('device %j reads %s', (device, text) => {
    expect(deviceText(device)).toBe(text);
  });

  it('shows a trace note only when it is text', () => {
    expect(traceStageText({ id: '1', stage: 'qc', ts: 0, data: { note: '合格' } })).toBe(
      'qc · 合格',
    );
    expect(traceStageText({ id: '2', stage: 'qc', ts: 0, data: { note: 7 } })).toBe('qc');
    expect(traceStageText({ id: '3', stage: 'retail', ts: 0 })).toBe('retail');
  });

  it('marks the track up to the current status, and nothing for a void code', () => {
    expect(track('assigned').map((s) => [s.done, s.current])).toEqual([
      [true, false],
      [true, true],
      [false, false],
    ]);
    expect(track('void').some((s) => s.done || s.current)).toBe(false);
    expect(knownStatus('recalled')).toBe('printed');
  });

  it('lists the events that happened, void last and without a time', () => {
    const events = timeline({
      token: 't',
      status: 'void',
      createdAt: '2026-01-01T00:00:00Z',
      activatedAt: '2026-01-03T00:00:00Z',
    });
    expect(events.map((e) => e.label)).toEqual(['已印刷(发码)', '首扫激活', '已作废']);
    expect(events.at(-1)?.at).toBeUndefined();
  });

  it.each([
    [{ hasCovert: false, genuine: false }, '本码未设暗码'],
    [{ hasCovert: true, genuine: true }, '暗码匹配 · 正品'],
    [{ hasCovert: true, genuine: false }, '暗码不匹配 · 可疑'],
  ])('covert check %j reads %s', (r, text) => {
    expect(covertText(r)).toBe(text);
  });
});
