import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  PRODUCT_NOT_GRANTED,
  REFRESH_STALE_RESPONSE,
  SESSION_EXPIRED,
  SIGN_IN_FAILED,
  ensureSession,
  keepAliveTick,
  pageLoader,
  refreshFailedText,
  refreshSession,
  signIn,
  signOut,
} from './lifecycle';
import {
  clearTokens,
  commitSignIn,
  currentTokens,
  isSignedIn,
  readStoredTokens,
  storeTokens,
} from './tokens';
import { type TokenSet } from './types';
import { FakeShell } from '@/test/fakeShell';
import { makeJwt } from '@/test/jwt';
import { TestServer, deferred, json, type Exchange } from '@/test/server';
import { WAIT } from '@/test/wait';

const CREDENTIALS = { companyName: 'Acme', username: 'ann', password: 'pw' };

function tokenAnswer(sub: string, extra: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    access_token: makeJwt({ sub }),
    refresh_token: `refresh-${sub}`,
    expires_in: 3600,
    org_id: 'org-1',
    scopes: ['launcher:quilora:read', 'quilora:code:read'],
    ...extra,
  };
}

function signedInSet(overrides: Partial<TokenSet> = {}): TokenSet {
  return {
    accessToken: makeJwt({ sub: 'ann' }),
    refreshToken: 'r-old',
    idToken: 'id-old',
    expiresAt: Date.now() + 3_600_000,
    orgId: 'org-1',
    scopes: ['quilora:code:read'],
    ...overrides,
  };
}

let server: TestServer;
beforeEach(() => {
  server = new TestServer().install();
  server.on('POST /api/v1/auth/logout', () => new Response(null, { status: 204 }));
});
afterEach(() => {
  clearTokens();
});

describe('signIn', () => {
  it('turns the backend answer into a token set without storing it', async () => {
    server.on('POST /api/v1/auth/headless-login', () => json(tokenAnswer('ann')));
    const before = Date.now();
    const tokens = await signIn(CREDENTIALS);
    expect(tokens.refreshToken).toBe('refresh-ann');
    expect(tokens.idToken).toBe('');
    expect(tokens.orgId).toBe('org-1');
    expect(tokens.expiresAt).toBeGreaterThanOrEqual(before + 3_600_000);
    expect(readStoredTokens()).toBeNull();
    const request = server.requests[0];
    expect(request?.json()).toEqual({ ...CREDENTIALS, productId: 'quilora' });
    expect(request?.headers.has('Authorization')).toBe(false);
    expect(request?.credentials).toBe('include');
  });

  it.each([
    ['a message from the backend', json({ message: '密码错误' }, 401), '密码错误'],
    ['no message', new Response('oops', { status: 500 }), SIGN_IN_FAILED],
    [
      'an account without the product',
      json(tokenAnswer('ann', { scopes: ['x:y:read'] })),
      PRODUCT_NOT_GRANTED,
    ],
    ['a token answer without a token', json({ expires_in: 60 }), '服务器返回的令牌无效'],
  ])('fails on %s', async (_name, answer, message) => {
    server.on('POST /api/v1/auth/headless-login', () => answer);
    await expect(signIn(CREDENTIALS)).rejects.toThrow(message);
  });

  it('lets a site administrator in', async () => {
    server.on('POST /api/v1/auth/headless-login', () =>
      json(tokenAnswer('root', { scopes: ['platform:admin'] })),
    );
    await expect(signIn(CREDENTIALS)).resolves.toMatchObject({ orgId: 'org-1' });
  });

  it('gives up when a newer sign-in started meanwhile', async () => {
    const first = deferred<Response>();
    let calls = 0;
    server.on('POST /api/v1/auth/headless-login', () =>
      ++calls === 1 ? first.promise : json(tokenAnswer('bob')),
    );
    const older = signIn(CREDENTIALS);
    await vi.waitFor(() => {
      expect(calls).toBe(1);
    }, WAIT);
    const newer = signIn(CREDENTIALS);
    first.resolve(json(tokenAnswer('ann')));
    await expect(older).rejects.toThrow('session changed');
    await expect(newer).resolves.toMatchObject({ refreshToken: 'refresh-bob' });
  });
});

describe('commitSignIn', () => {
  it('rolls both storages back when the shared-session write fails', async () => {
    const shell = new FakeShell().install();
    const previous = signedInSet({ refreshToken: 'r-prev' });
    storeTokens(previous, 'Old · user', false);
    sessionStorage.setItem('orvane_auth_source', 'login');
    shell.fail('write_session_credential', 'session io: disk full');

    const next = signedInSet({ accessToken: makeJwt({ sub: 'bob' }), refreshToken: 'r-next' });
    await expect(commitSignIn(next, 'Acme · bob')).rejects.toThrow('session io: disk full');

    expect(readStoredTokens()).toEqual(previous);
    expect(sessionStorage.getItem('orvane_display_name')).toBe('Old · user');
    expect(localStorage.getItem('orvane_display_name')).toBe('Old · user');
    expect(sessionStorage.getItem('orvane_auth_source')).toBe('login');
    expect(localStorage.getItem('refresh_token')).toBe('r-prev');
    expect(localStorage.getItem('session_user_key')).toBe('ann:org-1');
  });

  it('clears everything when there was no earlier session', async () => {
    new FakeShell().install().fail('write_session_credential', 'session io: x');
    await expect(commitSignIn(signedInSet(), 'Acme · ann')).rejects.toThrow('session io: x');
    expect(readStoredTokens()).toBeNull();
    expect(localStorage.getItem('orvane_display_name')).toBeNull();
    expect(localStorage.getItem('refresh_token')).toBeNull();
  });

  it('keeps a newer session when the failure arrives after it', async () => {
    const shell = new FakeShell().install();
    shell.fail('write_session_credential', 'session io: late');
    const write = commitSignIn(signedInSet(), 'Acme · ann');
    const newer = signedInSet({ refreshToken: 'r-newer' });
    storeTokens(newer, undefined, false);
    await expect(write).rejects.toThrow('session io: late');
    expect(readStoredTokens()).toEqual(newer);
  });

  it('stores and writes the shared session on success', async () => {
    const shell = new FakeShell().install();
    await commitSignIn(signedInSet(), 'Acme · ann');
    expect(shell.session?.userKey).toBe('ann:org-1');
    expect(isSignedIn()).toBe(true);
  });
});

describe('refreshSession', () => {
  function answerRefresh(handler: (exchange: Exchange) => Response | Promise<Response>): void {
    server.on('POST /api/v1/auth/refresh', handler);
  }

  it('sends one request for concurrent callers, and a new one after a store', async () => {
    storeTokens(signedInSet(), undefined, false);
    const gate = deferred<Response>();
    answerRefresh(() => gate.promise);
    const a = refreshSession();
    const b = refreshSession('org-1');
    expect(a).toBe(b);
    gate.resolve(json(tokenAnswer('ann', { refresh_token: 'r-new' })));
    await a;
    expect(server.sent('/auth/refresh')).toHaveLength(1);
    expect(server.requests[0]?.json()).toEqual({ organizationId: 'org-1', refreshToken: 'r-old' });

    answerRefresh(() => json(tokenAnswer('ann')));
    await refreshSession();
    expect(server.sent('/auth/refresh')).toHaveLength(2);
  });

  it('keeps the refresh token, id token and scopes the answer leaves out', async () => {
    storeTokens(signedInSet(), 'Acme · ann', false);
    answerRefresh(() =>
      json({ access_token: makeJwt({ sub: 'ann' }), expires_in: 600, refresh_token: '' }),
    );
    const next = await refreshSession();
    expect(next).toMatchObject({
      refreshToken: 'r-old',
      idToken: 'id-old',
      orgId: 'org-1',
      scopes: ['quilora:code:read'],
    });
    expect(readStoredTokens()).toEqual(next);
    expect(sessionStorage.getItem('orvane_display_name')).toBe('Acme · ann');
  });

  it('ends the session on 401', async () => {
    storeTokens(signedInSet(), undefined, false);
    answerRefresh(() => json({ message: 'expired' }, 401));
    await expect(refreshSession()).rejects.toThrow(SESSION_EXPIRED);
    expect(readStoredTokens()).toBeNull();
    expect(localStorage.getItem('refresh_token')).toBeNull();
  });

  it('keeps the session on other failures', async () => {
    const tokens = signedInSet();
    storeTokens(tokens, undefined, false);
    answerRefresh(() => new Response('down', { status: 500 }));
    await expect(refreshSession()).rejects.toThrow(refreshFailedText(500));
    expect(readStoredTokens()).toEqual(tokens);
  });

  it('stores nothing when the answer arrives after a sign-out', async () => {
    storeTokens(signedInSet(), undefined, false);
    const gate = deferred<Response>();
    answerRefresh(() => gate.promise);
    const refresh = refreshSession();
    await vi.waitFor(() => {
      expect(server.sent('/auth/refresh')).toHaveLength(1);
    }, WAIT);
    await signOut({ redirectTo: null });
    gate.resolve(json(tokenAnswer('ann')));
    await expect(refresh).rejects.toThrow(REFRESH_STALE_RESPONSE);
    expect(readStoredTokens()).toBeNull();
  });

  it('falls back to the stored refresh token and organisation', async () => {
    localStorage.setItem('refresh_token', 'r-local');
    localStorage.setItem('selected_org_id', 'org-7');
    answerRefresh(() => json(tokenAnswer('ann', { org_id: undefined })));
    const next = await refreshSession();
    expect(server.requests[0]?.json()).toEqual({
      organizationId: 'org-7',
      refreshToken: 'r-local',
    });
    expect(next.orgId).toBe('org-7');
  });
});

describe('ensureSession', () => {
  it('refreshes silently with the stored refresh token when the set expired', async () => {
    storeTokens(signedInSet({ expiresAt: Date.now() - 10_000 }), undefined, false);
    expect(currentTokens()).not.toBeNull();
    expect(isSignedIn()).toBe(false);
    server.on('POST /api/v1/auth/refresh', () => json(tokenAnswer('ann')));
    await expect(ensureSession()).resolves.toBe(true);
    expect(isSignedIn()).toBe(true);
  });

  it.each([
    ['without a refresh token', () => undefined, false],
    [
      'when the refresh fails',
      () => {
        localStorage.setItem('refresh_token', 'r');
      },
      false,
    ],
  ])('answers false %s', async (_name, prepare, answer) => {
    prepare();
    server.on('POST /api/v1/auth/refresh', () => json({}, 401));
    await expect(ensureSession()).resolves.toBe(answer);
  });

  it('back from a single sign-on, takes the session from the refresh cookie once', async () => {
    sessionStorage.setItem('orvane_login_sso_company', 'acme');
    server.on('POST /api/v1/auth/refresh', () => json(tokenAnswer('ann')));
    await expect(ensureSession()).resolves.toBe(true);
    expect(isSignedIn()).toBe(true);
    expect(server.sent('/auth/refresh')[0]?.credentials).toBe('include');
    expect(sessionStorage.getItem('orvane_login_sso_company')).toBeNull();
    expect(localStorage.getItem('company_name')).toBe('acme');
  });

  it('back from a failed single sign-on, stays signed out and keeps the company for the page', async () => {
    sessionStorage.setItem('orvane_login_sso_company', 'acme');
    server.on('POST /api/v1/auth/refresh', () => json({ message: 'no cookie' }, 401));
    await expect(ensureSession()).resolves.toBe(false);
    expect(sessionStorage.getItem('orvane_login_sso_company')).toBe('acme');
  });
});

describe('signOut', () => {
  it('clears the shared session, then the tokens, then tells the backend and loads the target', async () => {
    const shell = new FakeShell().install();
    await commitSignIn(signedInSet(), 'Acme · ann');
    const load = vi.spyOn(pageLoader, 'load').mockImplementation(() => undefined);
    const order: string[] = [];
    await signOut({
      onAfterClear: () => {
        order.push(`after-clear signedIn=${String(isSignedIn())}`);
      },
    });
    expect(shell.loggedOut).toBe(true);
    expect(order).toEqual(['after-clear signedIn=false']);
    expect(server.sent('/auth/logout')).toHaveLength(1);
    expect(server.sent('/auth/logout')[0]?.headers.has('Authorization')).toBe(false);
    expect(load).toHaveBeenCalledWith('/login');
    expect(localStorage.getItem('refresh_token')).toBeNull();
  });

  it('stays signed in when the shared session cannot be cleared', async () => {
    const shell = new FakeShell().install();
    await commitSignIn(signedInSet(), 'Acme · ann');
    shell.fail(
      'clear_session_credential',
      'session lock busy',
      'session lock busy',
      'session lock busy',
    );
    await expect(signOut({ redirectTo: null })).rejects.toThrow('session lock busy');
    expect(isSignedIn()).toBe(true);
    expect(server.sent('/auth/logout')).toHaveLength(0);
  });

  it('loads nothing with a null target and ignores a failing backend', async () => {
    server.on('POST /api/v1/auth/logout', () => Promise.reject(new TypeError('Failed to fetch')));
    const load = vi.spyOn(pageLoader, 'load').mockImplementation(() => undefined);
    await signOut({ redirectTo: null });
    expect(load).not.toHaveBeenCalled();
  });
});

describe('keepAliveTick', () => {
  it.each([
    ['refreshes in the last five minutes', 4 * 60_000, 1],
    ['leaves a set with more time alone', 10 * 60_000, 0],
  ])('%s', async (_name, remaining, requests) => {
    storeTokens(signedInSet({ expiresAt: Date.now() + remaining }), undefined, false);
    server.on('POST /api/v1/auth/refresh', () => json(tokenAnswer('ann')));
    await keepAliveTick();
    expect(server.sent('/auth/refresh')).toHaveLength(requests);
  });

  it('swallows a failed refresh', async () => {
    storeTokens(signedInSet({ expiresAt: Date.now() + 60_000 }), undefined, false);
    server.on('POST /api/v1/auth/refresh', () => new Response('', { status: 503 }));
    await expect(keepAliveTick()).resolves.toBeUndefined();
  });
});
