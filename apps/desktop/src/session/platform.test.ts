/**
 * @vitest-environment happy-dom
 * @vitest-environment-options { "url": "http://127.0.0.1:5113/" }
 */
import { afterEach, describe, expect, it } from 'vitest';
import {
  PRODUCT_NOT_GRANTED,
  SESSION_EXPIRED,
  checkProductAccess,
  ensureSession,
  refreshSession,
  signIn,
  signOut,
} from './lifecycle';
import { clearTokens, commitSignIn, isSignedIn, readStoredTokens, storeTokens } from './tokens';
import { DEMO_COMPANY, platformServer } from '@/test/platform';

const platform = platformServer();

describe.skipIf(platform === null)('against the local platform server', () => {
  const apiBase = platform?.apiBase ?? '';
  const password = platform?.password ?? '';
  const options = { apiBase };
  const operator = { companyName: DEMO_COMPANY, username: 'operator', password };

  afterEach(() => {
    clearTokens();
  });

  it('signs in, passes the product check, rotates the refresh token and signs out', async () => {
    const tokens = await signIn(operator, options);
    expect(tokens.scopes).toContain('launcher:quilora:read');
    await commitSignIn(tokens, `${DEMO_COMPANY} · operator`);
    expect(isSignedIn()).toBe(true);
    await expect(checkProductAccess('quilora', undefined, options)).resolves.toEqual({
      allowed: true,
    });

    const renewed = await refreshSession(undefined, options);
    expect(renewed.refreshToken).not.toBe(tokens.refreshToken);
    expect(renewed.orgId).toBe(tokens.orgId);
    expect(readStoredTokens()).toEqual(renewed);

    // the spent refresh token no longer works: the console ends its session
    storeTokens({ ...renewed, refreshToken: tokens.refreshToken }, undefined, false);
    await expect(refreshSession(undefined, options)).rejects.toThrow(SESSION_EXPIRED);
    expect(readStoredTokens()).toBeNull();
  });

  it('signs out and cannot silently sign in again with the revoked token', async () => {
    const tokens = await signIn(operator, options);
    await commitSignIn(tokens, 'operator');
    await signOut({ ...options, redirectTo: null });
    expect(readStoredTokens()).toBeNull();
    localStorage.setItem('refresh_token', tokens.refreshToken);
    await expect(ensureSession(options)).resolves.toBe(false);
  });

  it('refuses an account without the product', async () => {
    await expect(
      signIn({ companyName: DEMO_COMPANY, username: 'outsider', password }, options),
    ).rejects.toThrow(PRODUCT_NOT_GRANTED);
    expect(readStoredTokens()).toBeNull();
  });

  it('answers the product check for an outsider with the refusal text', async () => {
    const response = await fetch(`${apiBase}/auth/headless-login`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({
        companyName: DEMO_COMPANY,
        username: 'outsider',
        password,
        productId: 'quilora',
      }),
    });
    const body = (await response.json()) as {
      access_token: string;
      org_id: string;
      expires_in: number;
    };
    storeTokens(
      {
        accessToken: body.access_token,
        refreshToken: '',
        idToken: '',
        expiresAt: Date.now() + body.expires_in * 1000,
        orgId: body.org_id,
      },
      undefined,
      false,
    );
    await expect(checkProductAccess('quilora', undefined, options)).resolves.toEqual({
      allowed: false,
      message: PRODUCT_NOT_GRANTED,
    });
  });
});
