// The shared session through the bridge in the running app: writes reach the
// file, reads come back, bad arguments are refused with the bridge's message,
// and changes made by another process reach the page as events.

import assert from 'node:assert/strict';
import { existsSync, readFileSync, renameSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { DesktopApp, waitFor } from './lib/harness.mjs';

const write = {
  accessToken: 'at-1',
  refreshToken: 'rt-1',
  idToken: null,
  expiresAt: 1900000000000,
  orgId: 'o1',
  userKey: 'u1:o1',
  scopes: ['quilora:code:read'],
  updatedBy: 'e2e',
  expectedSession: null,
};

describe('shared session through the bridge', () => {
  let app;
  let sessionFile;
  before(async () => {
    app = await DesktopApp.launch();
    sessionFile = join(app.runtimeDir, 'orvane-session.json');
    await waitFor(async () => (await app.session.execute('return document.readyState;')) === 'complete');
    assert.equal(await app.listen('orvane-session-changed', 'orvane-identity-changed'), true);
  });
  after(async () => app && (await app.close()));

  it('reads null before anything is stored', async () => {
    assert.deepEqual(await app.invoke('read_session_credential'), { ok: null });
  });

  it('refuses bad arguments with the exact message and writes nothing', async () => {
    const { accessToken, ...noAccess } = write;
    assert.ok(accessToken);
    assert.deepEqual(await app.invoke('write_session_credential', noAccess), {
      error:
        'invalid args `accessToken` for command `write_session_credential`: command write_session_credential missing required key accessToken',
      isError: true,
    });
    assert.deepEqual(await app.invoke('write_session_credential', { ...write, expiresAt: 1.5 }), {
      error:
        'invalid args `expiresAt` for command `write_session_credential`: invalid type: floating point `1.5`, expected a signed 64-bit integer',
      isError: true,
    });
    assert.deepEqual(await app.invoke('write_session_credential', { ...write, scopes: null }), {
      error:
        'invalid args `scopes` for command `write_session_credential`: invalid type: null, expected a sequence of strings',
      isError: true,
    });
    assert.equal(existsSync(sessionFile), false);
  });

  it('writes the session file with mode 0600 and reads it back', async () => {
    assert.deepEqual(await app.invoke('write_session_credential', write), { ok: null });
    const stored = JSON.parse(readFileSync(sessionFile, 'utf8'));
    assert.equal(stored.version, 1);
    assert.equal(stored.accessToken, 'at-1');
    assert.equal(stored.userKey, 'u1:o1');
    assert.equal('idToken' in stored, false, 'absent values are left out, not null');
    assert.equal(statSync(sessionFile).mode & 0o777, 0o600);
    const read = await app.invoke('read_session_credential');
    // WebDriver does not keep key order when it returns objects; look in the page.
    const keys = await app.session.executeAsync(
      `const done = arguments[0];
       window.__ORVANE_SHELL__.invoke('read_session_credential').then((v) => done(Object.keys(v)));`,
    );
    assert.deepEqual(keys, [
      'loggedOut', 'accessToken', 'refreshToken', 'idToken', 'expiresAt', 'orgId', 'userKey', 'scopes', 'updatedBy',
      'updatedAt',
    ]);
    assert.equal(read.ok.loggedOut, false);
    assert.equal(read.ok.accessToken, 'at-1');
    assert.equal(read.ok.idToken, null);
    assert.equal(read.ok.expiresAt, 1900000000000);
    assert.equal(read.ok.updatedAt, stored.updatedAt);
  });

  it('refuses a guarded write that saw another session', async () => {
    const r = await app.invoke('write_session_credential', {
      ...write,
      accessToken: 'at-2',
      expectedSession: { accessToken: 'stale', refreshToken: 'rt-1', userKey: 'u1:o1', updatedAt: 1 },
    });
    assert.deepEqual(r, { error: 'session changed', isError: true });
    assert.equal(JSON.parse(readFileSync(sessionFile, 'utf8')).accessToken, 'at-1');
  });

  it('tells the page when another process signs in a different user', async () => {
    // The app's own write above is seen by the watcher too; let it settle first.
    await waitFor(async () => (await app.events()).some((e) => e.event === 'orvane-identity-changed'), {
      what: 'the event for the app\'s own write',
    });
    await app.clearEvents();
    const other = {
      version: 1,
      accessToken: 'at-other',
      refreshToken: 'rt-other',
      expiresAt: 1900000000000,
      orgId: 'o2',
      userKey: 'u2:o2',
      scopes: [],
      updatedAt: Date.now(),
      updatedBy: 'cli',
    };
    const tmp = `${sessionFile}.e2e-tmp`;
    writeFileSync(tmp, JSON.stringify(other, null, 2), { mode: 0o600 });
    renameSync(tmp, sessionFile);
    const events = await waitFor(async () => {
      const got = await app.events();
      return got.length >= 2 ? got : null;
    }, { timeout: 15000, what: 'session events' });
    assert.deepEqual(events.slice(0, 2), [
      { event: 'orvane-session-changed', payload: null },
      { event: 'orvane-identity-changed', payload: 'u2:o2' },
    ]);
  });

  it('signs out: the file goes, reads answer the signed-out view', async () => {
    await app.clearEvents();
    assert.deepEqual(await app.invoke('clear_session_credential'), { ok: null });
    assert.equal(existsSync(sessionFile), false);
    assert.ok(existsSync(join(app.runtimeDir, 'orvane-session.logout')));
    const read = await app.invoke('read_session_credential');
    assert.equal(read.ok.loggedOut, true);
    assert.equal(read.ok.updatedBy, 'logout');
    const events = await waitFor(async () => {
      const got = await app.events();
      return got.length >= 2 ? got : null;
    }, { timeout: 15000, what: 'sign-out events' });
    assert.deepEqual(events.slice(0, 2), [
      { event: 'orvane-session-changed', payload: null },
      { event: 'orvane-identity-changed', payload: null },
    ]);
  });

  it('accepts set_daemon_user_token with decoded arguments and refuses bad ones', async () => {
    assert.deepEqual(await app.invoke('set_daemon_user_token', { token: 't', apiBase: '' }), { ok: null });
    assert.deepEqual(await app.invoke('set_daemon_user_token', { apiBase: '' }), {
      error:
        'invalid args `token` for command `set_daemon_user_token`: command set_daemon_user_token missing required key token',
      isError: true,
    });
  });
});
