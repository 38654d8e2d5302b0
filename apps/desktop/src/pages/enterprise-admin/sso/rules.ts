// The single sign-on page's rules: a connection's protocol, the tiles and
// filter, the drawer's checks in order and the configuration it sends. The
// backend never answers the client secret; an edit without a typed one
// leaves it out and the stored one stays.

export type Protocol = 'oidc' | 'saml';
export const PROTOCOLS: readonly Protocol[] = ['oidc', 'saml'];

export interface SsoConnection {
  id: string;
  name?: string | null;
  provider?: string | null;
  protocol?: string | null;
  isEnabled: boolean;
  enforceLogin: boolean;
  config?: Record<string, unknown> | null;
  updatedAt?: string | null;
}

/** The connection's provider, else its protocol, else "saml"; "oidc" in any case is OIDC. */
export function protocolOf(c: Pick<SsoConnection, 'provider' | 'protocol'>): Protocol {
  const raw = (c.provider || c.protocol || 'saml').toLowerCase();
  return raw === 'oidc' ? 'oidc' : 'saml';
}

export function ssoTiles(connections: readonly SsoConnection[]): {
  total: number;
  enabled: number;
  enforced: number;
} {
  const enabled = connections.filter((c) => c.isEnabled);
  return {
    total: connections.length,
    enabled: enabled.length,
    enforced: enabled.filter((c) => c.enforceLogin).length,
  };
}

export function filterConnections<T extends SsoConnection>(
  connections: readonly T[],
  search: string,
  protocol: Protocol | '',
): T[] {
  const q = search.trim().toLowerCase();
  return connections.filter((c) => {
    const p = protocolOf(c);
    if (protocol !== '' && p !== protocol) return false;
    return q === '' || (c.name ?? '').toLowerCase().includes(q) || p.includes(q);
  });
}

function text(config: Record<string, unknown> | null | undefined, key: string): string {
  const v = config?.[key];
  return typeof v === 'string' ? v : '';
}

/** Whether the stored connection has a secret (OIDC) or certificate (SAML). */
export function storedSecret(c: SsoConnection | null): boolean {
  if (!c) return false;
  const config = c.config ?? {};
  return protocolOf(c) === 'oidc'
    ? config['hasClientSecret'] === true || text(config, 'clientSecret') !== ''
    : text(config, 'idpX509Cert') !== '';
}

export interface SsoDraft {
  name: string;
  protocol: Protocol;
  issuer: string;
  clientId: string;
  clientSecret: string;
  discoveryUrl: string;
  idpEntityId: string;
  idpSsoUrl: string;
  idpX509Cert: string;
  isEnabled: boolean;
  enforceLogin: boolean;
}

export function draftOf(c: SsoConnection | null): SsoDraft {
  const config = c?.config ?? {};
  return {
    name: c?.name ?? '',
    protocol: c ? protocolOf(c) : 'oidc',
    issuer: text(config, 'issuer'),
    clientId: text(config, 'clientId'),
    clientSecret: '',
    discoveryUrl: text(config, 'discoveryUrl'),
    idpEntityId: text(config, 'idpEntityId'),
    idpSsoUrl: text(config, 'idpSsoUrl'),
    idpX509Cert: '',
    isEnabled: c?.isEnabled ?? false,
    enforceLogin: c?.enforceLogin ?? false,
  };
}

export type SsoError =
  | 'nameRequired'
  | 'validation.oidcRequired'
  | 'validation.secretRequired'
  | 'validation.samlRequired'
  | 'validation.certRequired';

export type SsoCheck =
  | {
      ok: true;
      body: {
        provider: Protocol;
        name: string;
        isEnabled: boolean;
        enforceLogin: boolean;
        config: Record<string, string>;
      };
    }
  | { ok: false; error: SsoError };

export function ssoBody(draft: SsoDraft, stored: SsoConnection | null): SsoCheck {
  const name = draft.name.trim();
  if (name === '') return { ok: false, error: 'nameRequired' };
  const editing = stored !== null;
  const config: Record<string, string> = {};
  if (draft.protocol === 'oidc') {
    const issuer = draft.issuer.trim();
    const clientId = draft.clientId.trim();
    if (issuer === '' || clientId === '') return { ok: false, error: 'validation.oidcRequired' };
    const keepsSecret = editing && protocolOf(stored) === 'oidc' && storedSecret(stored);
    if (draft.clientSecret === '' && !keepsSecret)
      return { ok: false, error: 'validation.secretRequired' };
    config['issuer'] = issuer;
    config['clientId'] = clientId;
    const discovery = draft.discoveryUrl.trim();
    if (discovery !== '') config['discoveryUrl'] = discovery;
    if (draft.clientSecret !== '') config['clientSecret'] = draft.clientSecret;
  } else {
    const entity = draft.idpEntityId.trim();
    const url = draft.idpSsoUrl.trim();
    if (entity === '' || url === '') return { ok: false, error: 'validation.samlRequired' };
    const cert = draft.idpX509Cert.trim();
    const keepsCert = editing && protocolOf(stored) === 'saml' && storedSecret(stored);
    if (cert === '' && !keepsCert) return { ok: false, error: 'validation.certRequired' };
    config['idpEntityId'] = entity;
    config['idpSsoUrl'] = url;
    if (cert !== '') config['idpX509Cert'] = cert;
  }
  return {
    ok: true,
    body: {
      provider: draft.protocol,
      name,
      isEnabled: draft.isEnabled,
      enforceLogin: draft.enforceLogin,
      config,
    },
  };
}
