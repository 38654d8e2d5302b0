import { requestProductAccess, requestRefresh, requestSignIn, requestSignOut } from '@/api/auth';
import { resolveApiBase } from '@/api/client';
import { errorMessage } from '@/api/errors';
import { PRODUCT_ID } from '@/api/product';
import { isDesktop, listen } from '@/platform/shell';
import { mockSignInEnabled, mockTokenSet } from './mock';
import {
  adoptSharedSession,
  readExpectedSession,
  syncFromSharedSession,
  tokensFromView,
} from './shared';
import { clearSharedSession, writeSharedSession } from './sharedQueue';
import { readItem, removeItem, usableStorage, writeItem } from './storage';
import {
  bumpSessionGeneration,
  clearTokens,
  currentTokens,
  isSignedIn,
  readDisplayName,
  readStoredTokens,
  sessionGeneration,
  storeTokens,
} from './tokens';
import {
  COMPANY_NAME_KEY,
  EXPIRY_GRACE_MS,
  REFRESH_TOKEN_KEY,
  SELECTED_ORG_KEY,
  SSO_COMPANY_KEY,
  type Credentials,
  type SessionOptions,
  type TokenSet,
} from './types';

export const SESSION_CHANGED = 'session changed';
export const SIGN_IN_FAILED = '登录失败，请检查公司名称、用户名和密码';
export const PRODUCT_NOT_GRANTED = '当前账号未获授权使用此应用，请联系管理员单独授权。';
export const REFRESH_STALE_REQUEST = '会话已变更，忽略旧续期请求';
export const REFRESH_STALE_RESPONSE = '会话已变更，忽略旧续期响应';
export const SESSION_EXPIRED = '会话已过期，请重新登录';
export const INVALID_TOKEN_ANSWER = '服务器返回的令牌无效';

export function refreshFailedText(status: number): string {
  return `会话续期暂时失败（HTTP ${status}），请稍后重试`;
}

let defaultProductId = PRODUCT_ID;

export function setDefaultProductId(productId: string): void {
  defaultProductId = productId;
}

export function getDefaultProductId(): string {
  return defaultProductId;
}

function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

/** Keeps page loads replaceable in tests. */
export const pageLoader = {
  load(url: string): void {
    window.location.assign(url);
  },
};

function field(body: unknown, name: string): unknown {
  return typeof body === 'object' && body !== null
    ? (body as Record<string, unknown>)[name]
    : undefined;
}

function text(body: unknown, name: string): string | undefined {
  const value = field(body, name);
  return typeof value === 'string' ? value : undefined;
}

function stringList(body: unknown, name: string): string[] | undefined {
  const value = field(body, name);
  return Array.isArray(value) && value.every((v) => typeof v === 'string') ? value : undefined;
}

/** The access token and lifetime of a token answer; a malformed answer is refused, never stored. */
function tokenAnswer(body: unknown): { accessToken: string; expiresIn: number } {
  const accessToken = text(body, 'access_token');
  const expiresIn = field(body, 'expires_in');
  if (!accessToken || typeof expiresIn !== 'number' || !Number.isFinite(expiresIn)) {
    throw new Error(INVALID_TOKEN_ANSWER);
  }
  return { accessToken, expiresIn };
}

function grantsProduct(scopes: readonly string[], productId: string): boolean {
  if (productId === '' || productId === 'launcher') return true;
  return scopes.includes('platform:admin') || scopes.includes(`launcher:${productId}:read`);
}

/** Exchanges company, user name and password for a token set; stores nothing. */
export async function signIn(
  credentials: Credentials,
  options: SessionOptions = {},
): Promise<TokenSet> {
  const generation = bumpSessionGeneration();
  if (mockSignInEnabled(options.mockEnv)) {
    await sleep(800);
    if (sessionGeneration() !== generation) throw new Error(SESSION_CHANGED);
    return mockTokenSet();
  }
  const productId = options.productId ?? defaultProductId;
  const { ok, body } = await requestSignIn({ ...credentials, productId }, options);
  if (!ok) throw new Error(text(body, 'message') || SIGN_IN_FAILED);
  if (sessionGeneration() !== generation) throw new Error(SESSION_CHANGED);
  const { accessToken, expiresIn } = tokenAnswer(body);
  const scopes = stringList(body, 'scopes') ?? [];
  if (!grantsProduct(scopes, productId)) throw new Error(PRODUCT_NOT_GRANTED);
  return {
    accessToken,
    refreshToken: text(body, 'refresh_token') ?? '',
    idToken: text(body, 'id_token') ?? '',
    expiresAt: Date.now() + expiresIn * 1000,
    orgId: text(body, 'org_id') ?? '',
    scopes,
  };
}

const inflight = new Map<string, Promise<TokenSet>>();

function isFresh(expiresAt: number): boolean {
  return expiresAt > Date.now() + EXPIRY_GRACE_MS;
}

/**
 * Renews the tokens. Concurrent callers for the same base, organisation,
 * refresh token and session share one request.
 */
export function refreshSession(orgId?: string, options: SessionOptions = {}): Promise<TokenSet> {
  const stored = readStoredTokens();
  const refreshToken = stored?.refreshToken || readItem('local', REFRESH_TOKEN_KEY) || '';
  const org = orgId || stored?.orgId || readItem('local', SELECTED_ORG_KEY) || undefined;
  const base = resolveApiBase(options);
  const key = JSON.stringify([base, org ?? null, refreshToken, sessionGeneration()]);
  const running = inflight.get(key);
  if (running) return running;
  const started = runRefresh(base, org, refreshToken, options).finally(() => {
    if (inflight.get(key) === started) inflight.delete(key);
  });
  inflight.set(key, started);
  return started;
}

async function runRefresh(
  base: string,
  org: string | undefined,
  initialRefreshToken: string,
  options: SessionOptions,
): Promise<TokenSet> {
  let refreshToken = initialRefreshToken;
  const begun = sessionGeneration();
  if (mockSignInEnabled(options.mockEnv)) return currentTokens() ?? mockTokenSet(org);

  if (isDesktop()) {
    const adopted = await adoptSharedSession(org);
    if (adopted) {
      if (isFresh(adopted.expiresAt)) return tokensFromView(adopted);
      refreshToken = adopted.refreshToken;
    } else if (sessionGeneration() !== begun) {
      throw new Error(REFRESH_STALE_REQUEST);
    }
  }

  const generation = sessionGeneration();
  const expected = isDesktop() ? await readExpectedSession() : undefined;
  if (sessionGeneration() !== generation) throw new Error(REFRESH_STALE_REQUEST);

  const requestBody: { organizationId?: string; refreshToken?: string } = {};
  if (org) requestBody.organizationId = org;
  if (refreshToken) requestBody.refreshToken = refreshToken;
  const response = await requestRefresh(requestBody, { apiBase: base });

  if (response.status === 401 && sessionGeneration() === generation) {
    const adopted = await adoptSharedSession(org);
    if (adopted) {
      if (isFresh(adopted.expiresAt)) return tokensFromView(adopted);
      return refreshSession(org, options);
    }
    if (sessionGeneration() !== generation) throw new Error(REFRESH_STALE_RESPONSE);
    clearTokens();
    removeItem('local', REFRESH_TOKEN_KEY);
    throw new Error(SESSION_EXPIRED);
  }
  if (!response.ok) throw new Error(refreshFailedText(response.status));

  const body = response.body;
  if (sessionGeneration() !== generation) throw new Error(REFRESH_STALE_RESPONSE);
  const { accessToken, expiresIn } = tokenAnswer(body);
  const current = readStoredTokens();
  const next: TokenSet = {
    accessToken,
    refreshToken: text(body, 'refresh_token') || refreshToken,
    idToken: text(body, 'id_token') || current?.idToken || '',
    expiresAt: Date.now() + expiresIn * 1000,
    orgId: text(body, 'org_id') || org || '',
    scopes: stringList(body, 'scopes') ?? current?.scopes ?? [],
  };

  try {
    await writeSharedSession(next, expected);
  } catch (error) {
    if (errorMessage(error).includes(SESSION_CHANGED) && sessionGeneration() === generation) {
      await ensureSession(options);
    }
    throw error;
  }
  if (sessionGeneration() !== generation) throw new Error(REFRESH_STALE_RESPONSE);
  storeTokens(next, readDisplayName() ?? undefined, false);
  return next;
}

/** True when the user is signed in afterwards, refreshing silently where it can. Never fails. */
export async function ensureSession(options: SessionOptions = {}): Promise<boolean> {
  const generation = sessionGeneration();
  if (isDesktop()) {
    const decided = await syncFromSharedSession(options);
    if (decided !== undefined) return decided;
  }
  if (sessionGeneration() !== generation && !readStoredTokens()) return false;
  if (isSignedIn()) return true;
  const ssoCompany = readItem('session', SSO_COMPANY_KEY);
  const stored =
    usableStorage('local') !== undefined && Boolean(readItem('local', REFRESH_TOKEN_KEY));
  if (!stored && ssoCompany === null) return false;
  try {
    await refreshSession(undefined, options);
    if (ssoCompany !== null && !stored) {
      removeItem('session', SSO_COMPANY_KEY);
      writeItem('local', COMPANY_NAME_KEY, ssoCompany);
    }
    return true;
  } catch {
    return false;
  }
}

export interface SignOutOptions extends SessionOptions {
  /** Page loaded afterwards; absent means "/login", null means none. */
  redirectTo?: string | null;
  onAfterClear?: () => Promise<void> | void;
}

/**
 * Signs out everywhere: the shared session first, so that a failure there
 * leaves the console signed in, then the console's own tokens and the backend.
 */
export async function signOut(options: SignOutOptions = {}): Promise<void> {
  const started = bumpSessionGeneration();
  await clearSharedSession();
  if (sessionGeneration() !== started) return;
  clearTokens();
  const cleared = sessionGeneration();
  removeItem('local', SELECTED_ORG_KEY);
  removeItem('local', REFRESH_TOKEN_KEY);
  if (options.onAfterClear) await options.onAfterClear();
  if (sessionGeneration() !== cleared) return;
  if (!mockSignInEnabled(options.mockEnv)) {
    await requestSignOut(options);
  }
  const target = options.redirectTo === undefined ? '/login' : options.redirectTo;
  if (target && sessionGeneration() === cleared) pageLoader.load(target);
}

export const KEEP_ALIVE_INTERVAL_MS = 60_000;
export const REFRESH_AHEAD_MS = 300_000;

/** One keep-alive step: sign in again silently, or refresh in the last five minutes. */
export async function keepAliveTick(options: SessionOptions = {}): Promise<void> {
  const tokens = currentTokens();
  if (!tokens) {
    await ensureSession(options);
    return;
  }
  if (tokens.expiresAt - Date.now() <= REFRESH_AHEAD_MS) {
    await refreshSession(tokens.orgId || undefined, options).catch(() => undefined);
  }
}

export type AccessOutcome = { allowed: true } | { allowed: false; message: string };

export const ACCESS_TIMEOUT_TEXT = '应用授权验证超时，请重试。';
export const ACCESS_UNAVAILABLE_TEXT = '暂时无法验证应用授权，请重试。';
export const ACCESS_INVALID_TEXT = '应用授权验证失败，请重试。';

/** Asks the backend whether the signed-in account may use the product. */
export async function checkProductAccess(
  productId: string,
  signal?: AbortSignal,
  options: SessionOptions = {},
): Promise<AccessOutcome> {
  const { ok, status, body } = await requestProductAccess(productId, signal, options);
  if (status === 403) return { allowed: false, message: PRODUCT_NOT_GRANTED };
  if (!ok) return { allowed: false, message: ACCESS_UNAVAILABLE_TEXT };
  if (text(body, 'productId') !== productId || field(body, 'authorized') !== true) {
    return { allowed: false, message: ACCESS_INVALID_TEXT };
  }
  return { allowed: true };
}

const noop = (): void => undefined;

/** Re-checks the session whenever another process changes the file; resolves to the unsubscribe. */
export async function listenSharedSessionChanges(
  options: SessionOptions = {},
): Promise<() => void> {
  if (!isDesktop()) return noop;
  const onChange = (): void => {
    void ensureSession(options);
  };
  let first: () => void;
  try {
    first = await listen('orvane-identity-changed', onChange);
  } catch {
    return noop;
  }
  try {
    const second = await listen('orvane-session-changed', onChange);
    return () => {
      first();
      second();
    };
  } catch {
    first();
    return noop;
  }
}
