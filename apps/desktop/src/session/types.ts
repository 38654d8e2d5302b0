import type { ApiBaseOptions } from '@/api/client';

// What the session modules share: the token set, the storage keys and the
// options of every operation. Nothing here does anything.

/** The signed-in user's credentials as the console keeps them. */
export interface TokenSet {
  accessToken: string;
  refreshToken: string;
  idToken: string;
  /** Expiry of the access token, milliseconds since the epoch. */
  expiresAt: number;
  orgId: string;
  /** Absent in sets adopted from another tool. */
  scopes?: string[];
}

export const TOKENS_KEY = 'orvane_tokens';
export const DISPLAY_NAME_KEY = 'orvane_display_name';
export const AVATAR_URL_KEY = 'orvane_avatar_url';
export const AUTH_SOURCE_KEY = 'orvane_auth_source';
export const REFRESH_TOKEN_KEY = 'refresh_token';
export const USER_KEY_KEY = 'session_user_key';
export const SELECTED_ORG_KEY = 'selected_org_id';
export const COMPANY_NAME_KEY = 'company_name';
/**
 * Session storage: the company whose single sign-on the login page handed
 * off. On the way back the backend has left a refresh cookie, which only
 * such a return tries.
 */
export const SSO_COMPANY_KEY = 'orvane_login_sso_company';

/** A token set stays usable for requests this long after its expiry. */
export const EXPIRY_GRACE_MS = 30_000;

export interface SessionOptions extends ApiBaseOptions {
  /** Name of the build-time mock sign-in switch. */
  mockEnv?: string;
  productId?: string;
}

export interface Credentials {
  companyName: string;
  username: string;
  password: string;
}
