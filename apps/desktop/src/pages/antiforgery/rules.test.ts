import { describe, expect, it } from 'vitest';
import type { RiskEvent } from '@/api/catalogue/inspection';
import { formatCsv, parseCsv } from '@/components/csv';
import {
  ANOMALY_HEADER,
  DISPOSITIONS,
  anomalyFileName,
  anomalyRows,
  authorizeRequest,
  barHeights,
  canAuthorize,
  dispositionResult,
  disposalPrompt,
  eventDetail,
  kindCounts,
  parseTokenList,
  subjectText,
  verdictRows,
  type AuthorizeForm,
} from './rules';

const event = (fields: Partial<RiskEvent> = {}): RiskEvent => ({
  id: 're_1',
  subjectType: 'code',
  subjectId: 'A1x',
  score: 60,
  tier: 'medium',
  action: 'challenge',
  reasons: ['6 小时内在不同国家扫码'],
  signals: { priorScans: 1, countryJump: true },
  ...fields,
});

describe('verdict shares', () => {
  it.each([
    [{ genuine: 2, suspicious: 1 }, [66.7, 33.3]],
    [{ genuine: 1, activated: 1, suspicious: 1 }, [33.3, 33.3, 33.3]],
    [{ invalid: 1, genuine: 7 }, [12.5, 87.5]],
    [{ genuine: 1, activated: 0 }, [100, 0]],
  ])('%j gives %j in the report order', (map, shares) => {
    expect(verdictRows(map).map((r) => r.share)).toEqual(shares);
    expect(verdictRows(map).map((r) => r.key)).toEqual(Object.keys(map));
  });

  it('shows nothing without verifications and unknown verdicts grey', () => {
    expect(verdictRows({})).toEqual([]);
    expect(verdictRows({ genuine: 0 })).toEqual([]);
    expect(verdictRows(undefined)).toEqual([]);
    const [row] = verdictRows({ cloned: 3, genuine: 'x' });
    expect(row).toMatchObject({
      key: 'cloned',
      label: 'cloned',
      tone: 'default',
      dot: '#9CA3AF',
      share: 100,
    });
  });
});

describe('anomaly statistics', () => {
  it('reads only well-formed entries and scales bars to the largest count', () => {
    const counts = kindCounts([
      { kind: 'channel_mismatch', count: 10 },
      { kind: 'region_mismatch', count: 0 },
      { count: 3 },
      'x',
    ]);
    expect(counts).toEqual([
      { kind: 'channel_mismatch', count: 10 },
      { kind: 'region_mismatch', count: 0 },
    ]);
    expect(barHeights(counts)).toEqual([100, 2]);
    expect(barHeights([{ kind: 'a', count: 0 }])).toEqual([2]);
    expect(kindCounts({ kind: 'a' })).toEqual([]);
  });

  it('exports the received order with the detail as text and names the file by filter', () => {
    expect(
      anomalyRows([
        {
          token: 'T1',
          kind: 'channel_mismatch',
          detail: { channel: '=1+2', note: 'a,"b"' },
          ts: '2026-12-01T00:00:00.000Z',
        },
      ]),
    ).toEqual([
      ['T1', 'channel_mismatch', 'channel:=1+2 · note:a,"b"', '2026-12-01T00:00:00.000Z'],
    ]);
    expect(anomalyFileName(undefined)).toBe('quilora-anomalies-all.csv');
    expect(anomalyFileName('region_mismatch')).toBe('quilora-anomalies-region_mismatch.csv');
  });
});

describe('the anomaly export', () => {
  it('keeps hostile details in their cells and never as formulas', () => {
    const rows = [
      ANOMALY_HEADER,
      ...anomalyRows([
        { token: 'T1', kind: 'channel_mismatch', detail: { '=cmd': '1,"2"\n3' }, ts: 5 },
        { token: 'T2', kind: 'region_mismatch', detail: { note: 'a"b' }, ts: '2026-12-01' },
      ]),
    ];
    const text = formatCsv(rows);
    expect(text.split('\r\n')[1]).toBe('T1,channel_mismatch,"\'=cmd:1,""2""\n3",5');
    expect(parseCsv(text)).toEqual([
      ['token', 'kind', 'detail', 'ts'],
      ['T1', 'channel_mismatch', '\'=cmd:1,"2"\n3', '5'],
      ['T2', 'region_mismatch', 'note:a"b', '2026-12-01'],
    ]);
  });
});

describe('channel authorisation', () => {
  const form = (fields: Partial<AuthorizeForm>): AuthorizeForm => ({
    scope: 'batch',
    batchId: '',
    tokens: '',
    channel: '',
    region: '',
    ...fields,
  });

  it.each([
    [{ batchId: 'b1' }, false],
    [{ batchId: 'b1', channel: ' ' }, false],
    [{ batchId: 'b1', region: 'US' }, true],
    [{ batchId: ' ', region: 'US' }, false],
    [{ scope: 'tokens' as const, batchId: 'b1', region: 'US' }, false],
    [{ scope: 'tokens' as const, tokens: 'A1x', channel: 'amazon-us' }, true],
  ])('%j can be written: %s', (fields, ok) => {
    expect(canAuthorize(form(fields))).toBe(ok);
  });

  it('splits the token list and sends only what is filled', () => {
    expect(parseTokenList(' A1x, ,B2y ')).toEqual(['A1x', 'B2y']);
    expect(parseTokenList(',,')).toEqual([]);
    expect(
      authorizeRequest(form({ scope: 'tokens', tokens: ' A1x, ,B2y ', channel: ' amazon-us ' })),
    ).toEqual({
      target: { tokens: ['A1x', 'B2y'] },
      authorization: { authorizedChannel: 'amazon-us' },
    });
    expect(authorizeRequest(form({ batchId: ' b1 ', tokens: 'X', region: 'US' }))).toEqual({
      target: { batchId: 'b1' },
      authorization: { authorizedRegion: 'US' },
    });
  });
});

describe('risk events', () => {
  it('words subjects, results and the detail', () => {
    expect(subjectText(event())).toBe('code:A1x');
    expect(subjectText(event({ subjectType: 'campaign', subjectId: undefined }))).toBe('campaign');
    expect(dispositionResult(event())).toEqual({ label: '未处置', tone: 'default' });
    expect(
      dispositionResult(event({ disposition: 'blacklist', disposedReason: '复制码' })),
    ).toEqual({
      label: '已拉黑',
      tone: 'danger',
      tooltip: '已处置 · 原因:复制码',
    });
    expect(
      dispositionResult(event({ disposition: 'whitelist', disposedBy: 'operator' })).tooltip,
    ).toBe('处置人 operator');
    expect(eventDetail(event())).toBe(
      'reasons:6 小时内在不同国家扫码 · priorScans:1 · countryJump:true',
    );
  });

  it.each(DISPOSITIONS.map((d) => [d.key, d] as const))('prompts for %s', (key, d) => {
    const prompt = disposalPrompt(event(), d);
    expect(prompt.title).toBe(`${d.menuLabel}?`);
    expect(prompt.body).toBe('对象 code:A1x · 评分 60 · 分档 medium · 当前处置 challenge');
    expect(prompt.confirmLabel).toBe(d.menuLabel);
    expect(prompt.tone).toBe(key === 'blacklist' ? 'danger' : 'primary');
    expect(prompt.reasonLabel).toBe(key === 'blacklist' ? '处置原因' : undefined);
  });
});
