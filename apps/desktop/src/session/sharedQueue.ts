import { invoke, isDesktop, type SessionWriteGuard, type WriteSessionArgs } from '@/platform/shell';
import { errorMessage } from '@/api/errors';
import { userKeyOf } from './jwt';
import type { TokenSet } from './types';

// The console's writes and clears of the shared session reach the shell one
// after another, in the order they were issued; a failed call does not hold
// up the ones behind it.

let lastCall: Promise<void> = Promise.resolve();
let tail: Promise<void> = Promise.resolve();

const BRIDGE_MISSING = /unknown command|command .*not found|not found.*command/i;
const LOCK_BUSY = 'session lock busy';
const LOCK_RETRIES = 2;

/** The shell does not offer the command: behave as if there were no shared session. */
export function isBridgeMissing(error: unknown): boolean {
  return BRIDGE_MISSING.test(errorMessage(error));
}

function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

type QueuedCommand = 'write_session_credential' | 'clear_session_credential';

async function callWithRetry(
  command: QueuedCommand,
  args: WriteSessionArgs | undefined,
): Promise<void> {
  for (let attempt = 0; ; attempt += 1) {
    try {
      if (command === 'write_session_credential' && args) await invoke(command, args);
      else await invoke('clear_session_credential');
      return;
    } catch (error) {
      if (isBridgeMissing(error)) return;
      if (!errorMessage(error).includes(LOCK_BUSY) || attempt >= LOCK_RETRIES) throw error;
      await sleep(100 * (attempt + 1));
    }
  }
}

/** Queues one shell call; resolves when it succeeded or the shell lacks it. */
export function queueSharedSessionCall(
  command: QueuedCommand,
  args?: WriteSessionArgs,
): Promise<void> {
  if (!isDesktop()) return Promise.resolve();
  const call = tail.then(() => callWithRetry(command, args));
  lastCall = call;
  tail = call.catch(() => undefined);
  return call;
}

/** Resolves once every call queued so far has settled. */
export function sharedQueueDrained(): Promise<void> {
  return tail;
}

/** The last queued call, which a sign-in waits for. */
export function pendingSharedSessionWrite(): Promise<void> {
  return lastCall;
}

function pageHost(): string {
  try {
    return window.location.hostname || 'desktop';
  } catch {
    return 'desktop';
  }
}

/** Mirrors a token set into the shared session, guarded when `expected` is given. */
export function writeSharedSession(
  tokens: TokenSet,
  expected?: SessionWriteGuard | null,
): Promise<void> {
  const args: WriteSessionArgs = {
    accessToken: tokens.accessToken,
    refreshToken: tokens.refreshToken,
    idToken: tokens.idToken || null,
    expiresAt: tokens.expiresAt,
    orgId: tokens.orgId || null,
    userKey: userKeyOf(tokens.accessToken, tokens.orgId),
    scopes: tokens.scopes ?? [],
    updatedBy: pageHost(),
  };
  if (expected) args.expectedSession = expected;
  return queueSharedSessionCall('write_session_credential', args);
}

export function clearSharedSession(): Promise<void> {
  return queueSharedSessionCall('clear_session_credential');
}
