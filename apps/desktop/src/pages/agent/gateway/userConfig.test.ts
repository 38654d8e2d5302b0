// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { defaultModel, loadUserConfig, readModels, tokenClaims, type Model } from './userConfig';

const model = (id: string, defaultForRoles: string[] = []): Model => ({
  id,
  displayName: id,
  provider: 'p',
  enabled: true,
  defaultForRoles,
});

function jwt(payload: unknown): string {
  return `h.${Buffer.from(JSON.stringify(payload)).toString('base64url')}.s`;
}

describe('the user configuration', () => {
  it('picks the default model by role', () => {
    const models = [model('A'), model('B', ['ops'])];
    expect(defaultModel(models, ['ops'])?.id).toBe('B');
    expect(defaultModel(models, [])?.id).toBe('A');
    expect(defaultModel(models, ['finance'])?.id).toBe('A');
    expect(defaultModel([], ['ops'])).toBeNull();
  });

  it.each([
    ['a scope list', jwt({ scopes: ['a', 'b'], roles: ['ops'] }), ['a', 'b'], ['ops']],
    ['a spaced scope', jwt({ scope: 'a  b' }), ['a', 'b'], []],
    ['a token that is no JWT', 'plain-gateway-token', [], []],
    ['an undecodable payload', 'h.%%%.s', [], []],
  ])('reads scopes and roles from %s', (_, token, scopes, roles) => {
    expect(tokenClaims(token)).toEqual({ scopes, roles });
  });

  it('reads the stock gateway lists with fallbacks and drops what fails', async () => {
    const answers: Record<string, unknown> = {
      'agents.list': {
        defaultId: 'main',
        agents: [{ id: 'main' }, { id: 'ops', name: '运营', description: 'd' }, {}],
      },
      'models.list': {
        models: [{ id: 'm1', name: 'Model one', provider: 'orvane', available: false }],
      },
    };
    const config = await loadUserConfig(
      {
        call: <T>(method: string) =>
          method in answers
            ? Promise.resolve(answers[method] as T)
            : Promise.reject(new Error('x')),
      },
      'plain',
    );
    expect(config).toMatchObject({
      loaded: true,
      defaultAgentId: 'main',
      agents: [
        { id: 'main', name: 'main', description: '' },
        { id: 'ops', name: '运营', description: 'd' },
      ],
      models: [
        {
          id: 'm1',
          displayName: 'Model one',
          provider: 'orvane',
          enabled: false,
          defaultForRoles: [],
        },
      ],
      skills: [],
    });
    expect(
      readModels({
        models: [{ id: 'x', displayName: 'X', enabled: true, defaultForRoles: ['ops'] }],
      }),
    ).toEqual([
      { id: 'x', displayName: 'X', provider: '', enabled: true, defaultForRoles: ['ops'] },
    ]);
  });
});
