// Single sign-on inside the app's window: the login page hands the window to
// the backend's sign-in address, the pages on the way stay in the window
// (without the bridge), and the window comes back to orvane://app.

import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { createServer as createHttpServer } from 'node:http';
import { createServer as createTcpServer } from 'node:net';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { SSO_COMPANY, startPlatform } from '../support/platform.mjs';
import { DesktopApp, waitFor } from './lib/harness.mjs';
import {
  APP_ORIGIN,
  CONSOLE_API_BASE,
  buildDir,
  enterPrivateNetwork,
  pageTokens,
  waitForPath,
} from './lib/shared-session.mjs';

// The app is built for a fixed backend address; in a network namespace of
// its own it is surely free.
enterPrivateNetwork(import.meta.url);

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

/** The backend address the app under test was built for (ORVANE_API_BASE). */
function builtApiBase() {
  const cache = join(buildDir(), 'CMakeCache.txt');
  const line = existsSync(cache)
    ? readFileSync(cache, 'utf8').match(/^ORVANE_API_BASE:STRING=(.*)$/m)
    : null;
  return (line?.[1] ?? CONSOLE_API_BASE).replace(/\/+$/, '');
}

const apiBase = builtApiBase();
const backend = new URL(apiBase);

function addressTaken(host, port) {
  return new Promise((resolve) => {
    const probe = createTcpServer();
    probe.once('error', () => resolve(true));
    probe.listen(port, host, () => probe.close(() => resolve(false)));
  });
}

const taken = await addressTaken(backend.hostname, Number(backend.port));
const skip = taken
  ? `${backend.host} is in use and no private network could be made; the app only talks to that address`
  : false;

/**
 * A stand-in identity provider: a login page whose form answers with a
 * redirect back to the app and whose link leads elsewhere, and an address
 * that drops the connection.
 */
function startIdentityProvider() {
  const page = `<!doctype html><meta charset="utf-8"><title>idp</title>
<form method="post" action="/submit"><button id="idp-submit" type="submit">sign in</button></form>
<a id="idp-help" href="https://help.idp.example/faq">help</a>`;
  const seen = [];
  const server = createHttpServer((req, res) => {
    seen.push(`${req.method} ${req.url}`);
    if (req.method === 'GET' && req.url.startsWith('/login')) {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      res.end(page);
    } else if (req.url === '/broken') {
      req.socket.destroy();
    } else if (req.method === 'POST' && req.url === '/submit') {
      req.resume();
      res.writeHead(302, { location: `${APP_ORIGIN}/login` });
      res.end();
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const origin = `http://127.0.0.1:${server.address().port}`;
      resolve({ origin, seen, close: () => server.close() });
    });
  });
}

describe('single sign-on in the window', { skip }, () => {
  let platform;
  let idp;
  let app;

  const authorizeFor = (returnTo) =>
    `${apiBase}/auth/sso/feishu/authorize?${new URLSearchParams({ returnTo, slug: 'demo' })}`;
  const url = () => app.session.url();
  const element = (css) =>
    waitFor(
      async () => {
        const found = await app.session.command('POST', '/element', {
          using: 'css selector',
          value: css,
        });
        return found[ELEMENT];
      },
      { what: `element ${css}` },
    );
  const opened = () =>
    existsSync(join(app.home, 'opened')) ? readFileSync(join(app.home, 'opened'), 'utf8') : '';
  // The page starts the trip itself, as the login page does.
  const leaveFor = (address) =>
    app.session.execute('window.location.assign(arguments[0]); return true;', [address]);
  const atIdentityProvider = () =>
    waitFor(async () => (await url()).startsWith(`${idp.origin}/login`), {
      what: 'the identity provider page in the window',
    });
  // Where the document was loaded from, before the console's router moved on.
  const documentAddress = () =>
    app.session.execute("return performance.getEntriesByType('navigation')[0].name;");
  const backOnApp = () =>
    waitFor(async () => (await url()).startsWith(`${APP_ORIGIN}/`), {
      what: 'the window back on the app',
    });

  before(async () => {
    idp = await startIdentityProvider();
    platform = await startPlatform({
      buildDir: buildDir(),
      allowOrigins: [APP_ORIGIN, idp.origin],
      extraArgs: ['--listen', backend.host],
    });
    app = await DesktopApp.launch();
    await waitForPath(app, '/login');
  });
  after(async () => {
    await app?.close();
    await platform?.stop();
    idp?.close();
  });

  it('a single sign-on button goes to the backend and back to the login page, signed out, company kept', async () => {
    const company = await element('input[autocomplete="organization"]');
    await app.session.command('POST', `/element/${company}/value`, { text: SSO_COMPANY });
    await app.session.execute('window.__beforeTrip = true; return true;');
    const button = await element('[data-testid="login-sso-feishu"]');
    await app.session.command('POST', `/element/${button}/click`, {});

    // A new document on the app's login page: the old one left for the backend.
    await waitFor(
      async () =>
        (await url()).startsWith(`${APP_ORIGIN}/`) &&
        (await app.session.execute(
          'return document.readyState === "complete" && window.__beforeTrip !== true;',
        )),
      { what: 'the console loaded again after the trip' },
    );
    assert.equal(
      await documentAddress(),
      APP_ORIGIN,
      'the document the backend sent the window to',
    );
    await waitForPath(app, '/login');
    const kept = await waitFor(
      async () => {
        const value = await app.session.execute(
          'const f = document.querySelector(\'input[autocomplete="organization"]\'); return f && f.value;',
        );
        return value || null;
      },
      { what: 'the company in the login form' },
    );
    assert.equal(kept, SSO_COMPANY);
    assert.equal(await pageTokens(app), null, 'the emulated hand-off signs nobody in');
    assert.equal(opened(), '', 'nothing went to the system browser');
  });

  it("the provider's pages stay in the window without the bridge until the form sends it home", async () => {
    await leaveFor(authorizeFor(`${idp.origin}/login`));
    await atIdentityProvider();

    const probe = await app.session.executeAsync(
      `const done = arguments[0];
       const shell = typeof window.__ORVANE_SHELL__;
       window.webkit.messageHandlers.orvane
         .postMessage({ key: 'forged', command: 'read_session_credential', args: {} })
         .then(() => done({ shell, post: 'accepted' }), (e) => done({ shell, post: e.message }));`,
    );
    assert.deepEqual(probe, { shell: 'undefined', post: 'bridge call refused' });

    await app.session.command('POST', `/element/${await element('#idp-submit')}/click`, {});
    await backOnApp();
    assert.equal(await documentAddress(), `${APP_ORIGIN}/login`);
    await waitForPath(app, '/login');
    const read = await waitFor(
      () =>
        app.session.executeAsync(
          `const done = arguments[0];
           if (!window.__ORVANE_SHELL__) return done(null);
           window.__ORVANE_SHELL__.invoke('read_session_credential', {}).then(() => done('open'), (e) => done(e.message));`,
        ),
      { what: 'the bridge on the app page' },
    );
    assert.equal(read, 'open');
  });

  it('once home, the page cannot take the window to the web again', async () => {
    const before = idp.seen.length;
    await leaveFor(`${idp.origin}/login`);
    // A refusal leaves no trace in the page; allow the decision a moment.
    await sleep(1000);
    assert.match(await url(), /^orvane:\/\/app\//);
    assert.deepEqual(idp.seen.slice(before), [], 'the provider was not asked');
  });

  it("a link clicked on the provider's page opens in the browser and the window returns to the app", async () => {
    await leaveFor(authorizeFor(`${idp.origin}/login`));
    await atIdentityProvider();
    await app.session.command('POST', `/element/${await element('#idp-help')}/click`, {});
    await waitFor(() => opened().includes('https://help.idp.example/faq'), {
      what: 'the link in the browser',
    });
    await backOnApp();
    assert.equal(await documentAddress(), `${APP_ORIGIN}/index.html`, "the app's start page");
    await waitForPath(app, '/login');
  });

  it('a sign-in page that cannot load sends the window back to the app', async () => {
    await leaveFor(authorizeFor(`${idp.origin}/broken`));
    await waitFor(() => idp.seen.includes('GET /broken'), { what: 'the provider asked' });
    await waitFor(
      async () =>
        (await url()).startsWith(`${APP_ORIGIN}/`) &&
        (await documentAddress()) === `${APP_ORIGIN}/index.html` &&
        (await app.session.execute('return document.readyState === "complete";')),
      { what: "the app's start page again" },
    );
    await waitForPath(app, '/login');
  });
});
