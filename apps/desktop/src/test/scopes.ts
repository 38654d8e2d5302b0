import { afterEach, beforeEach } from 'vitest';
import { clearTokens, storeTokens } from '@/session/tokens';

/** Signs a user in with exactly `scopes` (clear with `clearTokens`). */
export function signInWithScopes(scopes: string[]): void {
  storeTokens(
    {
      accessToken: 'x.e30.y',
      refreshToken: 'r',
      idToken: '',
      expiresAt: Date.now() + 3_600_000,
      orgId: 'ent-test',
      scopes,
    },
    undefined,
    false,
  );
}

/** Signs a user with `scopes` in before each test of the file and out after it. */
export function signedInWith(scopes: string[]): void {
  beforeEach(() => {
    signInWithScopes(scopes);
  });
  afterEach(() => {
    clearTokens();
  });
}
