import { invoke, isDesktop, type SessionReadView, type SessionWriteGuard } from '@/platform/shell';
import { userKeyOf } from './jwt';
import type { SessionOptions } from './types';
import { isBridgeMissing, sharedQueueDrained, writeSharedSession } from './sharedQueue';
import {
  clearTokens,
  currentTokens,
  currentUserKey,
  isSignedIn,
  readDisplayName,
  readStoredTokens,
  sessionGeneration,
  storeTokens,
} from './tokens';
import { type TokenSet } from './types';

// The console's half of the session file shared with the other local tools.
// Outside the desktop app every operation returns at once without effect.

export {
  clearSharedSession,
  isBridgeMissing,
  pendingSharedSessionWrite,
  queueSharedSessionCall,
  writeSharedSession,
} from './sharedQueue';

const SESSION_CHANGED = 'session changed';

/** Lets a write seed only a file that is still empty when it lands. */
export const EMPTY_FILE_GUARD: SessionWriteGuard = {
  accessToken: null,
  refreshToken: null,
  userKey: null,
  updatedAt: null,
};

function viewUserKey(view: SessionReadView): string {
  return userKeyOf(view.accessToken, view.orgId);
}

export function tokensFromView(view: SessionReadView, idTokenFallback = ''): TokenSet {
  return {
    accessToken: view.accessToken,
    refreshToken: view.refreshToken,
    idToken: view.idToken ?? idTokenFallback,
    expiresAt: view.expiresAt,
    orgId: view.orgId ?? '',
    scopes: view.scopes,
  };
}

/**
 * What the file holds now, as the guard of a later write. Follows a sign-out
 * or a change of user made elsewhere by clearing the console and failing
 * with "session changed".
 */
export async function readExpectedSession(): Promise<SessionWriteGuard | undefined> {
  if (!isDesktop()) return undefined;
  await sharedQueueDrained();
  let view: SessionReadView | null;
  try {
    view = await invoke('read_session_credential');
  } catch (error) {
    if (isBridgeMissing(error)) return undefined;
    throw error;
  }
  if (view === null) return { ...EMPTY_FILE_GUARD };
  const ownKey = currentUserKey();
  if (view.loggedOut || (view.accessToken && ownKey !== null && ownKey !== viewUserKey(view))) {
    clearTokens();
    throw new Error(SESSION_CHANGED);
  }
  return {
    accessToken: view.accessToken,
    refreshToken: view.refreshToken,
    updatedAt: view.updatedAt,
    userKey: view.accessToken ? view.userKey || viewUserKey(view) : null,
  };
}

/**
 * Takes over a token set that another tool already refreshed for the same
 * user and organisation, so the refresh token is not spent twice.
 */
export async function adoptSharedSession(
  orgId: string | undefined,
): Promise<SessionReadView | null> {
  if (!isDesktop()) return null;
  const stored = readStoredTokens();
  const ownKey = currentUserKey();
  if (!ownKey || !orgId) return null;
  const generation = sessionGeneration();
  let view: SessionReadView | null;
  try {
    view = await invoke('read_session_credential');
  } catch {
    return null;
  }
  if (
    sessionGeneration() !== generation ||
    !view?.refreshToken ||
    !view.accessToken ||
    viewUserKey(view) !== ownKey ||
    view.orgId !== orgId ||
    view.expiresAt < (stored?.expiresAt ?? 0) ||
    view.refreshToken === stored?.refreshToken
  ) {
    return null;
  }
  storeTokens(tokensFromView(view, stored?.idToken ?? ''), readDisplayName() ?? undefined, false);
  return view;
}

function sameScopes(a: readonly string[] | undefined, b: readonly string[] | undefined): boolean {
  return JSON.stringify(a ?? []) === JSON.stringify(b ?? []);
}

function differsFromStored(view: SessionReadView, stored: TokenSet | null): boolean {
  return (
    !stored ||
    stored.accessToken !== view.accessToken ||
    stored.refreshToken !== view.refreshToken ||
    stored.orgId !== view.orgId ||
    stored.expiresAt !== view.expiresAt ||
    stored.idToken !== (view.idToken ?? '') ||
    !sameScopes(stored.scopes, view.scopes)
  );
}

async function syncOnce(): Promise<boolean | undefined> {
  const generation = sessionGeneration();
  await sharedQueueDrained();
  const view = await invoke('read_session_credential');
  if (sessionGeneration() !== generation) return isSignedIn();
  if (view?.loggedOut) {
    clearTokens();
    return false;
  }
  if (view === null) {
    const tokens = currentTokens();
    if (!isSignedIn() || !tokens) return undefined;
    await writeSharedSession(tokens, EMPTY_FILE_GUARD);
    return true;
  }
  if (view.accessToken && view.refreshToken && view.orgId && Number.isFinite(view.expiresAt)) {
    if (differsFromStored(view, readStoredTokens())) {
      if (currentUserKey() !== viewUserKey(view)) clearTokens();
      storeTokens(tokensFromView(view), undefined, false);
    }
    if (isSignedIn()) return true;
  }
  return undefined;
}

/**
 * Brings the console in line with the file at start-up and after a change
 * notification: true or false decides `ensureSession`, undefined leaves it to
 * the rest of it.
 */
export async function syncFromSharedSession(
  _options: SessionOptions = {},
): Promise<boolean | undefined> {
  if (!isDesktop()) return undefined;
  try {
    return await syncOnce();
  } catch {
    return undefined;
  }
}
