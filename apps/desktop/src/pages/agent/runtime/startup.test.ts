// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { failureHint, progressBytes, progressText } from './startup';
import { buildSettingsEndpoint } from './host';

describe('start-up texts', () => {
  it.each([
    [null, '首次启动正在下载与初始化 openclaw runtime…'],
    [{ phase: 'downloading', downloaded: 5_242_880, total: 10_485_760 }, '下载中 50%'],
    [{ phase: 'downloading', downloaded: 20, total: 10 }, '下载中 100%'],
    [{ phase: 'downloading', downloaded: 5, total: 0 }, '下载中 0%'],
    [{ phase: 'manifest', downloaded: 0, total: 0 }, '拉取版本清单'],
    [{ phase: 'done', downloaded: 0, total: 0 }, '就绪'],
    [{ phase: 'unpacking-v2', downloaded: 0, total: 0 }, 'unpacking-v2'],
  ])('progress %j reads %s', (p, text) => {
    expect(progressText(p)).toBe(text);
  });

  it('shows the bytes in mebibytes', () => {
    expect(progressBytes({ phase: 'downloading', downloaded: 5_242_880, total: 10_485_760 })).toBe(
      '5.0 / 10.0 MB',
    );
  });

  it.each([
    ['Command get_openclaw_status not found', 'no-host'],
    ['desktop shell unavailable', 'no-host'],
    ['GET /manifest → 404', 'manifest'],
    ['Cannot GET /runtime', 'manifest'],
    ['connect ECONNREFUSED 127.0.0.1:4200', 'refused'],
    ['TypeError: fetch failed', 'refused'],
    ['disk full', null],
  ])('%s gives the hint %s', (error, hint) => {
    expect(failureHint(error)).toBe(hint);
  });

  it('takes a gateway from build settings only when both are set', () => {
    expect(
      buildSettingsEndpoint({ VITE_OPENCLAW_WS_URL: 'ws://127.0.0.1:1', VITE_OPENCLAW_TOKEN: 't' }),
    ).toEqual({
      ws_url: 'ws://127.0.0.1:1',
      token: 't',
    });
    expect(buildSettingsEndpoint({ VITE_OPENCLAW_WS_URL: 'ws://127.0.0.1:1' })).toBeNull();
  });
});
