import { isDesktop } from '@/platform/shell';
import { userKeyOf } from './jwt';
import { writeSharedSession } from './sharedQueue';
import { readItem, removeItem, usableStorage, writeItem } from './storage';
import {
  AUTH_SOURCE_KEY,
  AVATAR_URL_KEY,
  DISPLAY_NAME_KEY,
  EXPIRY_GRACE_MS,
  REFRESH_TOKEN_KEY,
  SELECTED_ORG_KEY,
  TOKENS_KEY,
  USER_KEY_KEY,
  type TokenSet,
} from './types';

export { decodeJwtPayload, userKeyOf } from './jwt';

type TokensListener = (tokens: TokenSet | null) => void;
type UserListener = (next: string | null, previous: string | null) => void;

const tokenListeners = new Set<TokensListener>();
const userListeners = new Set<UserListener>();
let generation = 0;
let lastUserKey: string | null = null;

/**
 * Moves on whenever the session changes hands; an asynchronous operation that
 * sees it moved gives up instead of storing an answer meant for an older session.
 */
export function sessionGeneration(): number {
  return generation;
}

export function bumpSessionGeneration(): number {
  generation += 1;
  return generation;
}

type StoredShape = Partial<TokenSet> & Pick<TokenSet, 'accessToken' | 'expiresAt'>;

function isStoredShape(value: unknown): value is StoredShape {
  if (typeof value !== 'object' || value === null) return false;
  const v = value as Record<string, unknown>;
  return (
    typeof v['accessToken'] === 'string' &&
    typeof v['expiresAt'] === 'number' &&
    (v['refreshToken'] === undefined || typeof v['refreshToken'] === 'string') &&
    (v['idToken'] === undefined || typeof v['idToken'] === 'string') &&
    (v['orgId'] === undefined || typeof v['orgId'] === 'string') &&
    (v['scopes'] === undefined ||
      (Array.isArray(v['scopes']) && v['scopes'].every((s) => typeof s === 'string')))
  );
}

export function readStoredTokens(): TokenSet | null {
  const raw = readItem('session', TOKENS_KEY);
  if (raw === null) return null;
  try {
    const parsed: unknown = JSON.parse(raw);
    if (!isStoredShape(parsed)) return null;
    return {
      ...parsed,
      refreshToken: parsed.refreshToken ?? '',
      idToken: parsed.idToken ?? '',
      orgId: parsed.orgId ?? '',
    };
  } catch {
    return null;
  }
}

export function currentTokens(now: number = Date.now()): TokenSet | null {
  const tokens = readStoredTokens();
  if (!tokens || tokens.expiresAt <= now - EXPIRY_GRACE_MS) return null;
  return tokens;
}

export function isSignedIn(now: number = Date.now()): boolean {
  const tokens = currentTokens(now);
  return tokens !== null && tokens.expiresAt > now;
}

export function currentAccessToken(): string | null {
  const token = currentTokens()?.accessToken;
  return token ? token : null;
}

export function currentOrgId(): string | null {
  const org = currentTokens()?.orgId;
  return org ? org : null;
}

export function currentUserKey(): string | null {
  const stored = readStoredTokens();
  if (stored?.accessToken) return userKeyOf(stored.accessToken, stored.orgId);
  return readItem('local', USER_KEY_KEY);
}

export function readDisplayName(): string | null {
  return readItem('session', DISPLAY_NAME_KEY) ?? readItem('local', DISPLAY_NAME_KEY);
}

/** The name to show for the signed-in user. */
export function displayNameOrDefault(): string {
  return readDisplayName() ?? '用户';
}

function notify(tokens: TokenSet | null): void {
  for (const listener of [...tokenListeners]) {
    try {
      listener(tokens);
    } catch (error) {
      console.error('[auth] onTokensChanged handler error:', error);
    }
  }
  const key = tokens?.accessToken ? userKeyOf(tokens.accessToken, tokens.orgId) : null;
  if (key === lastUserKey) return;
  const previous = lastUserKey;
  lastUserKey = key;
  for (const listener of [...userListeners]) {
    try {
      listener(key, previous);
    } catch (error) {
      console.error('[auth] onUserChanged handler error:', error);
    }
  }
}

/** Stores without telling listeners; answers the shared-session write it started. */
function writeTokens(
  tokens: TokenSet,
  displayName: string | undefined,
  sync: boolean,
): Promise<void> | undefined {
  bumpSessionGeneration();
  if (usableStorage('session')) writeItem('session', TOKENS_KEY, JSON.stringify(tokens));
  if (displayName !== undefined) {
    if (usableStorage('local')) writeItem('local', DISPLAY_NAME_KEY, displayName);
    writeItem('session', DISPLAY_NAME_KEY, displayName);
  }
  if (usableStorage('local')) {
    if (tokens.refreshToken) writeItem('local', REFRESH_TOKEN_KEY, tokens.refreshToken);
    writeItem('local', USER_KEY_KEY, userKeyOf(tokens.accessToken, tokens.orgId));
    if (tokens.orgId) writeItem('local', SELECTED_ORG_KEY, tokens.orgId);
  }
  if (sync && tokens.accessToken && tokens.refreshToken && Number.isFinite(tokens.expiresAt)) {
    return writeSharedSession(tokens);
  }
  return undefined;
}

export function storeTokens(tokens: TokenSet, displayName?: string, sync = true): void {
  void writeTokens(tokens, displayName, sync)?.catch(() => undefined);
  notify(tokens);
}

function removeTokens(): void {
  bumpSessionGeneration();
  if (usableStorage('local')) {
    for (const key of [REFRESH_TOKEN_KEY, SELECTED_ORG_KEY, USER_KEY_KEY]) removeItem('local', key);
  }
  for (const key of [TOKENS_KEY, DISPLAY_NAME_KEY, AVATAR_URL_KEY, AUTH_SOURCE_KEY]) {
    removeItem('session', key);
  }
  removeItem('local', DISPLAY_NAME_KEY);
  removeItem('local', AVATAR_URL_KEY);
}

export function clearTokens(): void {
  removeTokens();
  notify(null);
}

const SNAPSHOT_KEYS = {
  session: [DISPLAY_NAME_KEY, AVATAR_URL_KEY, AUTH_SOURCE_KEY],
  local: [DISPLAY_NAME_KEY, AVATAR_URL_KEY, REFRESH_TOKEN_KEY, USER_KEY_KEY, SELECTED_ORG_KEY],
} as const;

/**
 * Stores a fresh sign-in and hands back the shared-session write; when that
 * write fails and nothing newer happened meanwhile, the previous tokens and
 * names come back, so the console never claims a session the other tools lack.
 *
 * In the desktop app the listeners hear of the new session only once the
 * shared session holds it: told earlier, the identity boundary and the
 * access gate would re-create the view tree, and a failed write would then
 * leave an empty login page instead of the one showing the failure.
 */
export function commitSignIn(tokens: TokenSet, displayName?: string): Promise<void> {
  const previous = readStoredTokens();
  const snapshot: { kind: 'session' | 'local'; key: string; value: string | null }[] = [];
  for (const kind of ['session', 'local'] as const) {
    if (!usableStorage(kind)) continue;
    for (const key of SNAPSHOT_KEYS[kind]) snapshot.push({ kind, key, value: readItem(kind, key) });
  }
  const write = writeTokens(tokens, displayName, true) ?? Promise.resolve();
  const held = isDesktop();
  if (!held) notify(tokens);
  const committed = sessionGeneration();
  return write.then(
    () => {
      if (held && sessionGeneration() === committed) notify(tokens);
    },
    (error: unknown) => {
      if (sessionGeneration() === committed) {
        if (previous) void writeTokens(previous, undefined, false);
        else removeTokens();
        for (const { kind, key, value } of snapshot) {
          if (value === null) removeItem(kind, key);
          else writeItem(kind, key, value);
        }
        if (!held) notify(previous);
      }
      throw error;
    },
  );
}

export function onTokensChanged(listener: TokensListener): () => void {
  tokenListeners.add(listener);
  return () => tokenListeners.delete(listener);
}

export function onUserChanged(listener: UserListener): () => void {
  userListeners.add(listener);
  return () => userListeners.delete(listener);
}
