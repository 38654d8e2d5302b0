// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  draftOf,
  filterConnections,
  protocolOf,
  ssoBody,
  ssoTiles,
  type SsoConnection,
} from './rules';

const oidc: SsoConnection = {
  id: 's1',
  name: '公司 IdP',
  provider: 'oidc',
  isEnabled: true,
  enforceLogin: false,
  config: { issuer: 'https://idp.example', clientId: 'c1', hasClientSecret: true },
};

describe('single sign-on connections', () => {
  it('reads the protocol from provider, else protocol, else SAML', () => {
    expect(protocolOf({ protocol: 'OIDC' })).toBe('oidc');
    expect(protocolOf({})).toBe('saml');
    expect(protocolOf({ provider: 'azure-ad' })).toBe('saml');
  });

  it('counts only enabled enforcing connections as enforced', () => {
    const list = [
      oidc,
      { ...oidc, id: 's2', enforceLogin: true },
      { ...oidc, id: 's3', isEnabled: false, enforceLogin: true },
    ];
    expect(ssoTiles(list)).toEqual({ total: 3, enabled: 2, enforced: 1 });
    expect(filterConnections(list, 'OIDC', 'saml')).toEqual([]);
    expect(
      filterConnections([oidc, { ...oidc, id: 'x', name: 'Okta', provider: 'saml' }], 'okta', ''),
    ).toHaveLength(1);
  });

  it('checks the name first, then the protocol fields, then the secret of a new connection', () => {
    const fresh = draftOf(null);
    expect(ssoBody({ ...fresh, name: ' ' }, null)).toEqual({ ok: false, error: 'nameRequired' });
    expect(ssoBody({ ...fresh, name: 'n', issuer: 'https://i' }, null)).toEqual({
      ok: false,
      error: 'validation.oidcRequired',
    });
    expect(ssoBody({ ...fresh, name: 'n', issuer: 'https://i', clientId: 'c' }, null)).toEqual({
      ok: false,
      error: 'validation.secretRequired',
    });
    expect(ssoBody({ ...fresh, name: 'n', protocol: 'saml', idpEntityId: 'e' }, null)).toEqual({
      ok: false,
      error: 'validation.samlRequired',
    });
    expect(
      ssoBody(
        { ...fresh, name: 'n', protocol: 'saml', idpEntityId: 'e', idpSsoUrl: 'https://s' },
        null,
      ),
    ).toEqual({
      ok: false,
      error: 'validation.certRequired',
    });
  });

  it('an edit without a typed secret leaves it out, and blank discovery is not sent', () => {
    const edit = { ...draftOf(oidc), discoveryUrl: '   ', name: ' 新名字 ' };
    expect(ssoBody(edit, oidc)).toEqual({
      ok: true,
      body: {
        provider: 'oidc',
        name: '新名字',
        isEnabled: true,
        enforceLogin: false,
        config: { issuer: 'https://idp.example', clientId: 'c1' },
      },
    });
    expect(ssoBody({ ...edit, clientSecret: ' s ' }, oidc)).toMatchObject({
      ok: true,
      body: { config: { clientSecret: ' s ' } },
    });
  });
});
