// The app's console and the `orvane` tool as two processes on one shared
// session, against the local platform server: a sign-in in the app reaches
// the file, a refresh by the tool reaches the app, sign-outs and another
// user's session made by either side are followed by the other.

import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { basename } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { DEMO_ENTERPRISE_ID, signIn } from '../support/platform.mjs';
import { DesktopApp, waitFor } from './lib/harness.mjs';
import {
  differingKeys,
  enterPrivateNetwork,
  holdSessionLock,
  jwtPayload,
  pageLocalItem,
  pagePath,
  pageTokens,
  readSessionFile,
  runTool,
  sessionPaths,
  signInThroughPage,
  signOutThroughMenu,
  startConsolePlatform,
  waitForConsole,
  waitForPath,
} from './lib/shared-session.mjs';

enterPrivateNetwork(import.meta.url);

const PASSWORD = 'e2e-shared-session';
// Short enough that a session goes stale for the tool (30 s or less left)
// soon after a sign-in, long enough that the app's own keep-alive, a minute
// after the page loaded, has not renewed it yet.
const ACCESS_TTL_S = 35;
// The watcher polls every 2 s; a loaded machine gets a generous margin.
const FOLLOW_MS = 20000;
const TOKEN_FIELDS = ['accessToken', 'refreshToken', 'expiresAt', 'orgId', 'scopes'];
const FRAME = 'nav[aria-label="主导航"]';

describe('the app and the orvane tool keep one shared session', () => {
  let platform;
  let app;
  let paths;
  const tool = (...args) => runTool(app, args);
  const toolWithInput = (input, ...args) => runTool(app, args, { input: JSON.stringify(input) });

  before(async () => {
    platform = await startConsolePlatform({ password: PASSWORD, accessTtl: ACCESS_TTL_S });
    app = await DesktopApp.launch();
    paths = sessionPaths(app.runtimeDir);
    await waitForPath(app, '/login');
  });
  after(async () => {
    await app?.close();
    await platform?.stop();
  });

  it('a sign-in in the app writes the token set to the file for the tool', async () => {
    await signInThroughPage(app, { user: 'operator', password: PASSWORD });
    const tokens = await pageTokens(app);
    assert.ok(tokens?.accessToken, 'the console holds tokens');
    const stored = await waitFor(() => readSessionFile(app.runtimeDir), {
      what: 'the session file',
    });
    const sub = jwtPayload(tokens.accessToken).sub;
    assert.ok(sub);
    assert.equal(tokens.orgId, DEMO_ENTERPRISE_ID);
    assert.deepEqual(differingKeys(stored, tokens, TOKEN_FIELDS), []);
    assert.ok((stored.idToken ?? '') === tokens.idToken, 'the id token, left out when empty');
    assert.equal(stored.userKey, `${sub}:${DEMO_ENTERPRISE_ID}`);
    assert.equal(stored.updatedBy, new URL(await app.session.url()).hostname);
    assert.equal(stored.updatedBy, 'app');

    const shown = await tool('session');
    assert.equal(shown.code, 0, shown.stderr);
    const view = JSON.parse(shown.stdout);
    assert.equal(view.loggedOut, false);
    assert.equal(view.userKey, stored.userKey);
    assert.ok(view.accessToken !== stored.accessToken, 'the tool shortens tokens unless asked');
  });

  it('a stale session is renewed by the tool under the lock and adopted by the app without a write-back', async (t) => {
    const signedIn = readSessionFile(app.runtimeDir);
    await waitFor(() => signedIn.expiresAt - Date.now() < 29000, {
      timeout: ACCESS_TTL_S * 1000,
      what: 'the session to go stale',
    });
    assert.deepEqual(
      differingKeys(readSessionFile(app.runtimeDir), signedIn, ['accessToken', 'updatedAt']),
      [],
      'the app renewed the session before the tool could',
    );

    // While another process holds the lock the tool waits instead of refreshing.
    const lock = await holdSessionLock(app.runtimeDir);
    const renewing = tool('token', '--api-base', platform.apiBase);
    await sleep(1000);
    assert.deepEqual(differingKeys(readSessionFile(app.runtimeDir), signedIn, TOKEN_FIELDS), []);
    await lock.release();
    const renewed = await renewing;
    assert.equal(renewed.code, 0, renewed.stderr);
    const renewedAt = Date.now();
    const accessToken = renewed.stdout.trim();

    const file = readSessionFile(app.runtimeDir);
    assert.ok(file.accessToken === accessToken, 'the file holds the token the tool printed');
    assert.ok(accessToken !== signedIn.accessToken, 'a new access token');
    assert.ok(file.refreshToken !== signedIn.refreshToken, 'the refresh token was rotated');
    assert.equal(file.updatedBy, 'cli');
    assert.equal(file.userKey, signedIn.userKey);
    assert.ok(file.expiresAt - renewedAt > 30000, 'the renewed session is fresh');

    const adopted = await waitFor(
      async () => {
        const tokens = await pageTokens(app);
        return tokens?.accessToken === accessToken ? tokens : null;
      },
      { timeout: FOLLOW_MS, interval: 50, what: "the app adopting the tool's tokens" },
    );
    t.diagnostic(`adopted ${Date.now() - renewedAt} ms after the tool's refresh`);
    assert.deepEqual(differingKeys(adopted, file, TOKEN_FIELDS), []);
    assert.ok(
      (await pageLocalItem(app, 'refresh_token')) === file.refreshToken,
      'the new refresh token is kept',
    );
    // Adopting writes nothing back: the record stays the tool's, byte for byte.
    const text = readFileSync(paths.file, 'utf8');
    await sleep(3000);
    assert.equal(readFileSync(paths.file, 'utf8'), text);
    assert.equal(await pagePath(app), '/dashboard');
    await waitForConsole(app);
  });

  it('a refresh in the app reaches the file, where the tool finds it', async () => {
    const adopted = readSessionFile(app.runtimeDir);
    // Focus is one of the keep-alive's occasions; the session ends within minutes, so it renews.
    await app.session.execute("window.dispatchEvent(new Event('focus')); return true;");
    const file = await waitFor(
      () => {
        const f = readSessionFile(app.runtimeDir);
        return f.accessToken !== adopted.accessToken ? f : null;
      },
      { timeout: FOLLOW_MS, what: "the app's refresh in the file" },
    );
    assert.equal(file.updatedBy, 'app');
    assert.equal(file.userKey, adopted.userKey);
    assert.ok(file.refreshToken !== adopted.refreshToken, "the app spent the tool's refresh token");
    assert.deepEqual(differingKeys(await pageTokens(app), file, TOKEN_FIELDS), []);
    const shown = await tool('session', '--show-tokens');
    assert.equal(shown.code, 0, shown.stderr);
    assert.ok(
      JSON.parse(shown.stdout).accessToken === file.accessToken,
      "the tool sees the app's token",
    );
  });

  // Signs a demo account in at the platform and writes its session with the tool, as a sign-in elsewhere would.
  async function writeSessionOf(user) {
    const answer = await signIn(platform.apiBase, { user, password: PASSWORD });
    const userKey = `${jwtPayload(answer.access_token).sub}:${answer.org_id}`;
    const written = await toolWithInput(
      {
        accessToken: answer.access_token,
        refreshToken: answer.refresh_token,
        idToken: answer.id_token ?? null,
        expiresAt: Date.now() + answer.expires_in * 1000,
        orgId: answer.org_id,
        userKey,
        scopes: answer.scopes ?? [],
      },
      'session',
      'write',
    );
    assert.equal(written.code, 0, written.stderr);
    await waitFor(async () => (await pageTokens(app))?.accessToken === answer.access_token, {
      timeout: FOLLOW_MS,
      what: `the app taking the session of ${user}`,
    });
    assert.equal(await pageLocalItem(app, 'session_user_key'), userKey);
    assert.equal(
      readSessionFile(app.runtimeDir).updatedBy,
      'cli',
      'the app did not write the session back',
    );
    return userKey;
  }

  const bodyText = () => app.session.execute('return document.body.innerText;');

  it("another user's session written by the tool re-creates the console for that user", async () => {
    const before = readSessionFile(app.runtimeDir).userKey;
    await app.session.execute(
      `window.__e2eOldFrame = document.querySelector('${FRAME}'); return true;`,
    );
    assert.notEqual(await writeSessionOf('viewer'), before);
    // Everything below the identity boundary was thrown away and built anew.
    await waitFor(
      () =>
        app.session.execute(
          `return document.querySelector('${FRAME}') !== null && !window.__e2eOldFrame.isConnected;`,
        ),
      { timeout: FOLLOW_MS, what: 'a new console frame' },
    );
    assert.equal(await pagePath(app), '/dashboard');
  });

  it('a console starting with nothing of its own signs in from the file', async () => {
    const text = readFileSync(paths.file, 'utf8');
    const stored = JSON.parse(text);
    // A new window: no tokens in the page's storage.
    await app.session.execute(
      "window.__e2eOldPage = true; sessionStorage.clear(); localStorage.clear(); location.assign('/dashboard'); return true;",
    );
    await waitFor(
      async () =>
        !(await app.session.execute('return window.__e2eOldPage === true;')) &&
        (await pageTokens(app))?.accessToken === stored.accessToken,
      { timeout: FOLLOW_MS, what: 'the new page taking the stored session' },
    );
    await waitForConsole(app);
    assert.equal(await pagePath(app), '/dashboard');
    assert.equal(readFileSync(paths.file, 'utf8'), text, 'taken over, not written back');
  });

  it('a session of a user without the product right turns the console away', async () => {
    await writeSessionOf('outsider');
    await waitFor(async () => (await bodyText()).includes('无法进入此应用'), {
      timeout: FOLLOW_MS,
      what: 'the refusal',
    });
    assert.match(await bodyText(), /当前账号未获授权使用此应用，请联系管理员单独授权。/);
    assert.equal(await app.session.execute(`return document.querySelector('${FRAME}');`), null);
  });

  it('`orvane logout` signs the app out to the login page', async () => {
    const out = await tool('logout');
    assert.equal(out.code, 0, out.stderr);
    assert.equal(JSON.parse(out.stdout).loggedOut, true);
    await waitForPath(app, '/login', FOLLOW_MS);
    await waitFor(
      () =>
        app.session.execute("return document.querySelector('#orvane-login-username') !== null;"),
      { what: 'the login form' },
    );
    assert.equal(await pageTokens(app), null);
    assert.equal(await pageLocalItem(app, 'refresh_token'), null);
    assert.equal(existsSync(paths.file), false, 'the app did not seed the file again');
  });

  it("a sign-in in the app lifts the tool's sign-out", async () => {
    await signInThroughPage(app, { user: 'operator', password: PASSWORD });
    await waitFor(() => readSessionFile(app.runtimeDir)?.updatedBy === 'app', {
      what: 'the new sign-in in the file',
    });
    assert.equal(existsSync(paths.marker), false);
  });

  it('a sign-out that cannot take the lock from another process leaves the app signed in', async (t) => {
    const text = readFileSync(paths.file, 'utf8');
    const lock = await holdSessionLock(app.runtimeDir);
    try {
      const started = Date.now();
      await signOutThroughMenu(app);
      // Three waits of 5 s for the lock; then the page says why (the window is blocked meanwhile).
      await waitFor(
        async () => (await bodyText()).includes('退出失败，请重试: session lock busy'),
        {
          timeout: 60000,
          what: 'the failed sign-out',
        },
      );
      t.diagnostic(`the sign-out gave up after ${Date.now() - started} ms`);
    } finally {
      await lock.release();
    }
    assert.equal(readFileSync(paths.file, 'utf8'), text);
    assert.equal(existsSync(paths.marker), false);
    assert.ok(await pageTokens(app), 'the console keeps its tokens');
    assert.equal(await pagePath(app), '/dashboard');
  });

  it('a sign-out in the app removes the file and leaves the logout marker and an audit line', async () => {
    const linesBefore = readFileSync(paths.audit, 'utf8').split('\n').filter(Boolean).length;

    const started = Date.now();
    await signOutThroughMenu(app);
    await waitForPath(app, '/login', FOLLOW_MS);
    assert.equal(existsSync(paths.file), false);
    const marker = readFileSync(paths.marker, 'utf8');
    assert.match(marker, /^[0-9]+$/);
    assert.ok(Number(marker) >= started - 1000, 'the marker holds the time of the sign-out');

    const lines = readFileSync(paths.audit, 'utf8').split('\n').filter(Boolean);
    assert.equal(lines.length, linesBefore + 1);
    const line = lines.at(-1);
    const entry = JSON.parse(line);
    assert.deepEqual(Object.keys(entry), ['at', 'event', 'pid', 'process']);
    assert.equal(line, JSON.stringify(entry), 'one compact line');
    assert.equal(entry.event, 'explicit_logout');
    assert.equal(entry.process, basename(process.env.ORVANE_APP));
    assert.equal(Number.isInteger(entry.pid) && entry.pid > 0, true);
    assert.ok(entry.at >= started - 1000);

    const shown = await tool('session');
    assert.equal(shown.code, 0, shown.stderr);
    assert.equal(JSON.parse(shown.stdout).updatedBy, 'logout');
    const token = await tool('token', '--api-base', platform.apiBase);
    assert.deepEqual(token, { code: 1, stdout: '', stderr: '无本地会话凭证(请先在桌面端登录)\n' });
    assert.equal(await pageTokens(app), null);
  });
});
