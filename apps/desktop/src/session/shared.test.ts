import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ensureSession, listenSharedSessionChanges, refreshSession, signOut } from './lifecycle';
import {
  EMPTY_FILE_GUARD,
  adoptSharedSession,
  clearSharedSession,
  readExpectedSession,
  syncFromSharedSession,
  writeSharedSession,
} from './shared';
import { clearTokens, commitSignIn, onUserChanged, readStoredTokens, storeTokens } from './tokens';
import { type TokenSet } from './types';
import { FakeShell } from '@/test/fakeShell';
import { makeJwt } from '@/test/jwt';
import { TestServer, json } from '@/test/server';
import { WAIT } from '@/test/wait';

const ANN = makeJwt({ sub: 'ann' });
const BOB = makeJwt({ sub: 'bob' });

function tokens(overrides: Partial<TokenSet> = {}): TokenSet {
  return {
    accessToken: ANN,
    refreshToken: 'r1',
    idToken: 'id1',
    expiresAt: Date.now() + 3_600_000,
    orgId: 'org-1',
    scopes: ['quilora:code:read'],
    ...overrides,
  };
}

function fileFor(set: TokenSet, sub: string): Parameters<FakeShell['put']>[0] {
  return {
    accessToken: set.accessToken,
    refreshToken: set.refreshToken,
    idToken: set.idToken || null,
    expiresAt: set.expiresAt,
    orgId: set.orgId || null,
    userKey: `${sub}:${set.orgId}`,
    scopes: set.scopes ?? [],
  };
}

let shell: FakeShell;
let server: TestServer;
beforeEach(() => {
  shell = new FakeShell().install();
  server = new TestServer().install();
  server.on('POST /api/v1/auth/logout', () => new Response(null, { status: 204 }));
});
afterEach(() => {
  clearTokens();
});

describe('outside the desktop app', () => {
  it('calls nothing and behaves as if there were no shared session', async () => {
    FakeShell.uninstall();
    await expect(writeSharedSession(tokens())).resolves.toBeUndefined();
    await expect(clearSharedSession()).resolves.toBeUndefined();
    await expect(readExpectedSession()).resolves.toBeUndefined();
    await expect(adoptSharedSession('org-1')).resolves.toBeNull();
    await expect(syncFromSharedSession()).resolves.toBeUndefined();
    const off = await listenSharedSessionChanges();
    off();
    expect(shell.calls).toHaveLength(0);
  });
});

describe('the call queue', () => {
  it.each([
    ['two busy answers then success', 2, true],
    ['three busy answers', 3, false],
  ])('%s', async (_name, busy, succeeds) => {
    shell.fail('write_session_credential', ...Array<string>(busy).fill('session lock busy'));
    const started = performance.now();
    const write = writeSharedSession(tokens());
    if (succeeds) await expect(write).resolves.toBeUndefined();
    else await expect(write).rejects.toThrow('session lock busy');
    expect(performance.now() - started).toBeGreaterThanOrEqual(290);
    expect(shell.commandsCalled()).toEqual(Array<string>(3).fill('write_session_credential'));
  });

  it('treats a command the shell lacks as done', async () => {
    shell.fail('write_session_credential', 'Command write_session_credential not found');
    await expect(writeSharedSession(tokens())).resolves.toBeUndefined();
    expect(shell.calls).toHaveLength(1);
  });

  it('delivers calls in issue order even when the first fails', async () => {
    shell.fail('write_session_credential', 'session io: broken');
    const first = writeSharedSession(tokens({ refreshToken: 'first' }));
    const second = writeSharedSession(tokens({ refreshToken: 'second' }));
    const third = clearSharedSession();
    await expect(first).rejects.toThrow('session io: broken');
    await second;
    await third;
    expect(
      shell.calls.map((c) => [c.command, (c.args as { refreshToken?: string }).refreshToken]),
    ).toEqual([
      ['write_session_credential', 'first'],
      ['write_session_credential', 'second'],
      ['clear_session_credential', undefined],
    ]);
  });

  it('writes the token set with the user key and the page host', async () => {
    await writeSharedSession(tokens({ idToken: '', scopes: undefined }));
    expect(shell.calls[0]?.args).toEqual({
      accessToken: ANN,
      refreshToken: 'r1',
      idToken: null,
      expiresAt: expect.any(Number) as number,
      orgId: 'org-1',
      userKey: 'ann:org-1',
      scopes: [],
      updatedBy: window.location.hostname || 'desktop',
    });
  });
});

describe('readExpectedSession', () => {
  it('gives the all-null guard for an empty file', async () => {
    await expect(readExpectedSession()).resolves.toEqual(EMPTY_FILE_GUARD);
  });

  it.each([
    [
      'a sign-out made elsewhere',
      () => {
        shell.loggedOut = true;
      },
    ],
    [
      'another user',
      () => {
        shell.put(fileFor(tokens({ accessToken: BOB }), 'bob'));
      },
    ],
  ])('follows %s by clearing the console', async (_name, arrange) => {
    storeTokens(tokens(), undefined, false);
    arrange();
    await expect(readExpectedSession()).rejects.toThrow('session changed');
    expect(readStoredTokens()).toBeNull();
  });
});

describe('adoptSharedSession', () => {
  it('takes over a newer set of the same user without writing it back', async () => {
    storeTokens(tokens(), 'Acme · ann', false);
    const newer = tokens({ refreshToken: 'r2', expiresAt: Date.now() + 7_200_000, idToken: '' });
    shell.put(fileFor(newer, 'ann'));
    const adopted = await adoptSharedSession('org-1');
    expect(adopted?.refreshToken).toBe('r2');
    expect(readStoredTokens()).toMatchObject({ refreshToken: 'r2', idToken: 'id1' });
    expect(shell.commandsCalled()).toEqual(['read_session_credential']);
  });

  it.each<[string, Partial<TokenSet>, string?]>([
    ['the same refresh token', { refreshToken: 'r1', expiresAt: Date.now() + 7_200_000 }],
    ['an earlier expiry', { refreshToken: 'r2', expiresAt: Date.now() + 60_000 }],
    [
      'another organisation',
      { refreshToken: 'r2', expiresAt: Date.now() + 7_200_000, orgId: 'org-2' },
    ],
    [
      'another user',
      { refreshToken: 'r2', expiresAt: Date.now() + 7_200_000, accessToken: BOB },
      'bob',
    ],
  ])('refuses %s', async (_name, change, sub = 'ann') => {
    const stored = tokens();
    storeTokens(stored, undefined, false);
    shell.put(fileFor({ ...stored, ...change }, sub));
    await expect(adoptSharedSession('org-1')).resolves.toBeNull();
    expect(readStoredTokens()).toEqual(stored);
  });
});

describe('syncFromSharedSession', () => {
  it('signs the console out after a sign-out elsewhere', async () => {
    storeTokens(tokens(), undefined, false);
    shell.loggedOut = true;
    await expect(syncFromSharedSession()).resolves.toBe(false);
    expect(readStoredTokens()).toBeNull();
  });

  it('seeds an empty file with the all-null guard', async () => {
    storeTokens(tokens(), undefined, false);
    await expect(syncFromSharedSession()).resolves.toBe(true);
    const write = shell.calls.find((c) => c.command === 'write_session_credential');
    expect((write?.args as { expectedSession?: unknown }).expectedSession).toEqual(
      EMPTY_FILE_GUARD,
    );
    expect(shell.session?.refreshToken).toBe('r1');
  });

  it('does not seed a file that was signed out before the write landed', async () => {
    storeTokens(tokens(), undefined, false);
    shell.fail('write_session_credential', 'session changed');
    await expect(syncFromSharedSession()).resolves.toBeUndefined();
    expect(shell.session).toBeNull();
  });

  it('switches to another user and re-creates the identity', async () => {
    storeTokens(tokens(), undefined, false);
    const changes: (string | null)[] = [];
    const off = onUserChanged((next) => changes.push(next));
    const bob = tokens({ accessToken: BOB, refreshToken: 'rb' });
    shell.put(fileFor(bob, 'bob'));
    await expect(syncFromSharedSession()).resolves.toBe(true);
    off();
    expect(readStoredTokens()).toMatchObject({ accessToken: BOB, refreshToken: 'rb' });
    expect(changes.at(-1)).toBe('bob:org-1');
    expect(shell.commandsCalled()).not.toContain('write_session_credential');
  });

  it('never adopts a file without an organisation', async () => {
    const stored = tokens();
    storeTokens(stored, undefined, false);
    shell.put({ ...fileFor(tokens({ refreshToken: 'r9' }), 'ann'), orgId: null });
    await syncFromSharedSession();
    expect(readStoredTokens()).toEqual(stored);
  });
});

describe('listenSharedSessionChanges', () => {
  it('re-checks the session on each notification and unsubscribes both', async () => {
    storeTokens(tokens(), undefined, false);
    const off = await listenSharedSessionChanges();
    expect(shell.listenerCount()).toBe(2);
    shell.loggedOut = true;
    shell.emit('orvane-session-changed');
    await vi.waitFor(() => {
      expect(readStoredTokens()).toBeNull();
    }, WAIT);
    off();
    expect(shell.listenerCount()).toBe(0);
  });
});

describe('with the session steps of sign-in, refresh and sign-out', () => {
  it('refreshes with the guard read before the request', async () => {
    await commitSignIn(tokens(), 'Acme · ann');
    server.on('POST /api/v1/auth/refresh', () =>
      json({ access_token: ANN, refresh_token: 'r2', expires_in: 3600, org_id: 'org-1' }),
    );
    await refreshSession();
    const writes = shell.calls.filter((c) => c.command === 'write_session_credential');
    expect(
      (writes[1]?.args as { expectedSession?: { refreshToken: string } }).expectedSession
        ?.refreshToken,
    ).toBe('r1');
    expect(shell.session?.refreshToken).toBe('r2');
  });

  it('adopts what another tool already refreshed instead of spending the refresh token', async () => {
    await commitSignIn(tokens({ expiresAt: Date.now() + 60_000 }), 'Acme · ann');
    shell.put(fileFor(tokens({ refreshToken: 'r-cli' }), 'ann'));
    const next = await refreshSession();
    expect(next.refreshToken).toBe('r-cli');
    expect(server.sent('/auth/refresh')).toHaveLength(0);
  });

  it('resynchronises when the guarded write finds another record', async () => {
    await commitSignIn(tokens(), 'Acme · ann');
    server.on('POST /api/v1/auth/refresh', () => {
      shell.put(
        fileFor(tokens({ refreshToken: 'r-cli', expiresAt: Date.now() + 7_200_000 }), 'ann'),
      );
      return json({ access_token: ANN, refresh_token: 'r2', expires_in: 3600, org_id: 'org-1' });
    });
    await expect(refreshSession()).rejects.toThrow('session changed');
    expect(readStoredTokens()?.refreshToken).toBe('r-cli');
  });

  it('signs out through the shell and adopts a sign-out at start', async () => {
    await commitSignIn(tokens(), 'Acme · ann');
    await signOut({ redirectTo: null });
    expect(shell.loggedOut).toBe(true);
    storeTokens(tokens(), undefined, false);
    await expect(ensureSession()).resolves.toBe(false);
    expect(readStoredTokens()).toBeNull();
  });
});
