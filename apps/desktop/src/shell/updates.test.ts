// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { TestServer, json } from '@/test/server';
import {
  compareVersions,
  fetchReleaseTrain,
  noticeFor,
  parseVersion,
  updateTier,
  upgradeLink,
} from './updates';
import type { TrainComponent } from './updates';

describe('versions', () => {
  it.each([
    ['1.2.3', [1, 2, 3]],
    ['v1.2.3-beta', [1, 2, 3]],
    ['release-2.0', [2, 0, 0]],
    ['1.2.3+build.7', [1, 2, 3]],
    ['1.x.3', [1, 0, 3]],
    ['', [0, 0, 0]],
    ['10', [10, 0, 0]],
  ])('%s reads as %o', (text, parts) => {
    expect(parseVersion(text)).toEqual(parts);
  });

  it.each([
    ['v1.2.3-beta', '1.2.3', 0],
    ['1.10.0', '1.9.9', 1],
    ['0.9', '0.10.0', -1],
    ['2', '1.99.99', 1],
  ])('%s against %s → %i', (a, b, sign) => {
    expect(compareVersions(a, b)).toBe(sign);
  });
});

describe('update tier', () => {
  const c = (over: Partial<TrainComponent> = {}): TrainComponent => ({
    component: 'quilora',
    componentType: 'desktop',
    version: '1.2.3',
    enforcement: 'optional',
    ...over,
  });
  it.each([
    [c(), null, 'optional'],
    [c({ enforcement: 'forced' }), null, 'forced'],
    [c({ enforcement: 'recommended' }), undefined, 'optional'],
    [c(), 'v1.2.3-beta', 'uptodate'],
    [c({ enforcement: 'forced' }), '1.3.0', 'uptodate'],
    [c({ enforcement: 'forced' }), '1.2.2', 'forced'],
    [c({ minVersion: '1.1.0' }), '1.0.9', 'forced'],
    [c({ minVersion: '1.1.0', enforcement: 'recommended' }), '1.1.0', 'recommended'],
    [c({ enforcement: 'whatever' }), '1.0.0', 'optional'],
  ])('%o with %s installed → %s', (component, installed, tier) => {
    expect(updateTier(component, installed)).toBe(tier);
  });

  it('takes the first non-service component of the product', () => {
    const train = {
      train: 't',
      components: [
        c({ componentType: 'service', version: '9.9.9', enforcement: 'forced' }),
        c({ component: 'other', version: '5.0.0' }),
        c({ version: '2.0.0', enforcement: 'recommended' }),
        c({ version: '3.0.0', enforcement: 'forced' }),
      ],
    };
    expect(noticeFor(train, 'quilora', '1.0.0')).toEqual({ tier: 'recommended', version: '2.0.0' });
    expect(noticeFor(train, 'quilora', '2.0.0')).toBeNull();
    expect(noticeFor({ train: 't', components: [] }, 'quilora', '1.0.0')).toBeNull();
  });
});

describe('release train request', () => {
  it('sends only the bearer token, encodes the channel and reports a failure status', async () => {
    const route = 'GET https://p.example/api/v1/platform/release-train/current';
    const server = new TestServer()
      .on(route, () =>
        json({
          train: 'x',
          components: [
            {
              component: 'quilora',
              componentType: 'desktop',
              version: '1.0.0',
              enforcement: 'forced',
              minVersion: null,
            },
            { bad: true },
          ],
        }),
      )
      .install();
    const train = await fetchReleaseTrain('https://p.example/', 'tok', 'beta & more');
    const [sent] = server.requests;
    expect(sent?.url.href).toBe(
      'https://p.example/api/v1/platform/release-train/current?channel=beta%20%26%20more',
    );
    expect(sent?.credentials).toBe('omit');
    expect(sent?.headers.get('Authorization')).toBe('Bearer tok');
    expect(sent?.headers.has('X-Enterprise-Id')).toBe(false);
    expect(train.components).toEqual([
      { component: 'quilora', componentType: 'desktop', version: '1.0.0', enforcement: 'forced' },
    ]);

    server.on(route, () => json({}, 503));
    await expect(fetchReleaseTrain('https://p.example', 't', 'stable')).rejects.toThrow(
      'release-train 503',
    );
  });

  it('builds the launcher hand-off with the product id encoded', () => {
    expect(upgradeLink('quilora')).toBe('orvane-launcher://product/quilora?action=upgrade');
    expect(upgradeLink('a/b c')).toBe('orvane-launcher://product/a%2Fb%20c?action=upgrade');
  });
});
