import { afterEach, describe, expect, it, vi } from 'vitest';
import { resolveApiBase } from '../client';
import { ApiError } from '../errors';
import { connectConnector, installMarketAgent, listSkills, skillDetail } from './market';

const sent: { method: string; url: string; body: unknown }[] = [];

function answer(status: number, body: string) {
  sent.length = 0;
  vi.stubGlobal('fetch', (input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = input instanceof Request ? input.url : input instanceof URL ? input.href : input;
    sent.push({ method: init.method ?? 'GET', url, body: init.body });
    return Promise.resolve(new Response(status === 204 ? null : body, { status }));
  });
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('market requests', () => {
  const base = resolveApiBase();

  it('lists skills with the category only when it is not 全部 and the search only when given', async () => {
    answer(200, '{"items":[]}');
    await listSkills('全部', '  ');
    await listSkills('营销', ' 海报 ');
    expect(sent.map((s) => s.url)).toEqual([
      `${base}/market/openclaw/store/skills?pageSize=48`,
      `${base}/market/openclaw/store/skills?pageSize=48&category=${encodeURIComponent('营销')}&q=${encodeURIComponent('海报')}`,
    ]);
  });

  it('encodes a slug as one segment and names failures by method, path and status', async () => {
    answer(404, 'nope');
    const failure = await skillDetail('a/../b').catch((e: unknown) => e);
    expect(sent[0]?.url).toBe(`${base}/market/openclaw/store/skills/a%2F..%2Fb`);
    expect(failure).toBeInstanceOf(ApiError);
    expect((failure as ApiError).message).toBe(
      'GET /market/openclaw/store/skills/a%2F..%2Fb → 404',
    );
  });

  it('takes an empty POST answer as an empty object and sends the listing id', async () => {
    answer(204, '');
    expect(await connectConnector('wecom')).toEqual({});
    answer(200, '{"agentId":"a1"}');
    expect(await installMarketAgent('L1')).toEqual({ agentId: 'a1' });
    expect(sent[0]).toMatchObject({ method: 'POST', body: '{"listingId":"L1"}' });
    answer(500, '');
    await expect(installMarketAgent('L1')).rejects.toThrow(
      'POST /market/openclaw/agents/install → 500',
    );
  });
});
