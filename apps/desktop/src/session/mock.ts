import type { TokenSet } from './types';

export const DEFAULT_MOCK_ENV = 'VITE_QUILORA_MOCK_AUTH';
export const MOCK_ORG_ID = 'org-mock';
const DAY_MS = 24 * 60 * 60 * 1000;

/** The build-time switch that replaces the backend's sign-in with placeholders; off in the product. */
export function mockSignInEnabled(mockEnv: string = DEFAULT_MOCK_ENV): boolean {
  const value = (import.meta.env as Record<string, unknown>)[mockEnv];
  return value === true || value === 'true' || value === '1';
}

export function mockTokenSet(orgId: string = MOCK_ORG_ID, now: number = Date.now()): TokenSet {
  return {
    accessToken: 'mock-access-token',
    refreshToken: 'mock-refresh-token',
    idToken: 'mock-id-token',
    expiresAt: now + DAY_MS,
    orgId,
    scopes: [],
  };
}
