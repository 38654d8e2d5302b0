// Helpers for driving the app's console and the `orvane` tool against one
// shared session: a private network for the platform server, the tool as a
// second process, the console's pages the way a user works them.

import { spawn, spawnSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { startPlatform } from '../../support/platform.mjs';
import { waitFor } from './harness.mjs';

/** The backend address the embedded console was built with (its default API base). */
export const CONSOLE_API_BASE = 'http://127.0.0.1:4200/api/v1';
/** The page's origin, which the platform server must allow. */
export const APP_ORIGIN = 'orvane://app';
/** Every element reference WebDriver hands out is keyed by this. */
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const INSIDE = 'ORVANE_E2E_PRIVATE_NET';
// WebDriver key codes.
const CONTROL = '\uE009';
const RELEASE = '\uE000';
const BACKSPACE = '\uE003';

function works(command, args) {
  return spawnSync(command, args, { stdio: 'ignore' }).status === 0;
}

/**
 * The console talks to a fixed address, so the test file re-runs itself in a
 * network namespace of its own where that port is surely free and nobody
 * else's server answers. The X display is reached through its socket file,
 * which a new network namespace still sees. Returns only inside the namespace
 * (or where none can be made); the outer process exits with the inner one.
 */
export function enterPrivateNetwork(moduleUrl) {
  if (process.env[INSIDE]) return;
  const flavours = [['--net'], ['--map-root-user', '--net']];
  // `ip` brings the namespace's loopback up; without it there is no usable namespace.
  const flags = works('ip', ['-V'])
    ? flavours.find((f) => works('unshare', [...f, 'true']))
    : undefined;
  if (!flags) {
    process.stderr.write(
      'shared-session e2e: no private network namespace; using the host loopback\n',
    );
    return;
  }
  const inner = spawnSync(
    'unshare',
    [
      ...flags,
      '--',
      'sh',
      '-c',
      'ip link set lo up && exec "$@"',
      'sh',
      process.execPath,
      ...process.execArgv,
      fileURLToPath(moduleUrl),
    ],
    { stdio: 'inherit', env: { ...process.env, [INSIDE]: '1' } },
  );
  process.exit(inner.status ?? 1);
}

function portIsFree(port) {
  return new Promise((resolve) => {
    const server = createServer();
    server.once('error', () => resolve(false));
    server.listen(port, '127.0.0.1', () => server.close(() => resolve(true)));
  });
}

/** The build folder of the app under test: bin/ holds the app, the tool and platform-dev. */
export function buildDir() {
  const app = process.env.ORVANE_APP;
  if (!app) throw new Error('ORVANE_APP is not set; start the tests through ./run');
  return dirname(dirname(app));
}

/** platform-dev on the address the console was built for, allowing the app's origin. */
export async function startConsolePlatform({ password, accessTtl }) {
  const { port } = new URL(CONSOLE_API_BASE);
  if (!(await portIsFree(Number(port)))) {
    throw new Error(
      `127.0.0.1:${port} is taken; the console's backend address must be free for this test`,
    );
  }
  return startPlatform({
    password,
    accessTtl,
    buildDir: buildDir(),
    allowOrigins: [APP_ORIGIN],
    extraArgs: ['--listen', `127.0.0.1:${port}`],
  });
}

/**
 * Runs the command-line tool beside the app: same HOME, same session
 * directory. Resolves to {code, stdout, stderr}; `input` goes to its stdin.
 */
export function runTool(app, args, { input = '' } = {}) {
  const installed = join(app.home, '.local', 'bin', 'orvane');
  const tool = existsSync(installed) ? installed : join(buildDir(), 'bin', 'orvane');
  return new Promise((resolve, reject) => {
    const child = spawn(tool, args, {
      env: { ...process.env, HOME: app.home, ORVANE_SESSION_RUNTIME_DIR: app.runtimeDir },
      stdio: ['pipe', 'pipe', 'pipe'],
    });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => (stdout += d));
    child.stderr.on('data', (d) => (stderr += d));
    child.once('error', reject);
    child.once('close', (code) => resolve({ code, stdout, stderr }));
    child.stdin.end(input);
  });
}

/**
 * Takes the session lock as another local process would and keeps it until
 * release() is called.
 */
export async function holdSessionLock(runtimeDir) {
  const holder = spawn(
    'flock',
    [
      '--exclusive',
      join(runtimeDir, 'orvane-session.lock'),
      'sh',
      '-c',
      'echo held; cat >/dev/null',
    ],
    {
      stdio: ['pipe', 'pipe', 'inherit'],
    },
  );
  let out = '';
  holder.stdout.on('data', (d) => (out += d));
  const closed = new Promise((resolve) => holder.once('close', resolve));
  await waitFor(() => out.includes('held'), { timeout: 10000, what: 'the session lock' });
  return {
    async release() {
      holder.stdin.end();
      await closed;
    },
  };
}

export const sessionPaths = (runtimeDir) => ({
  file: join(runtimeDir, 'orvane-session.json'),
  marker: join(runtimeDir, 'orvane-session.logout'),
  audit: join(runtimeDir, 'orvane-session.audit.jsonl'),
});

/** The stored session record, or null when there is none. */
export function readSessionFile(runtimeDir) {
  const { file } = sessionPaths(runtimeDir);
  return existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')) : null;
}

export function jwtPayload(token) {
  const part = token.split('.')[1] ?? '';
  return JSON.parse(
    Buffer.from(part.replace(/-/g, '+').replace(/_/g, '/'), 'base64').toString('utf8'),
  );
}

// --- the console's page ---

/** The path the page shows now. */
export async function pagePath(app) {
  return new URL(await app.session.url()).pathname;
}

/** The console's stored token set (session storage), or null. */
export async function pageTokens(app) {
  const raw = await app.session.execute("return window.sessionStorage.getItem('orvane_tokens');");
  return raw ? JSON.parse(raw) : null;
}

export function pageLocalItem(app, key) {
  return app.session.execute('return window.localStorage.getItem(arguments[0]);', [key]);
}

async function find(app, using, value) {
  return waitFor(
    async () => {
      const found = await app.session.command('POST', '/element', { using, value });
      return found[ELEMENT];
    },
    { timeout: 30000, what: `element ${value}` },
  );
}

async function clickElement(app, using, value) {
  const id = await find(app, using, value);
  await app.session.command('POST', `/element/${id}/click`, {});
}

async function typeInto(app, css, text) {
  const id = await find(app, 'css selector', css);
  // Select all and delete, as a user would: a cleared value alone leaves the page's state behind.
  await app.session.command('POST', `/element/${id}/value`, {
    text: `${CONTROL}a${RELEASE}${BACKSPACE}`,
  });
  await app.session.command('POST', `/element/${id}/value`, { text });
}

const buttonNamed = (name) => `//button[normalize-space(.)='${name}']`;

export function waitForPath(app, path, timeout = 30000) {
  return waitFor(async () => (await pagePath(app)) === path, {
    timeout,
    what: `the page at ${path}`,
  });
}

/** Waits until the console's frame with its main navigation is on screen. */
export function waitForConsole(app) {
  return waitFor(
    () =>
      app.session.execute('return document.querySelector(\'nav[aria-label="主导航"]\') !== null;'),
    { timeout: 30000, what: 'the console frame' },
  );
}

/** Signs in through the login page, declining to save the password; resolves on the dashboard. */
export async function signInThroughPage(app, { company = 'demo', user, password }) {
  await waitForPath(app, '/login');
  await typeInto(app, 'input[autocomplete="organization"]', company);
  await typeInto(app, '#orvane-login-username', user);
  await typeInto(app, '#orvane-login-password', password);
  await clickElement(app, 'css selector', '[data-testid="login-submit"]');
  // The offer to save the password, or the page's reason why the sign-in failed.
  const outcome = await waitFor(
    () =>
      app.session.execute(
        `const error = document.querySelector('[data-testid="login-error"]');
         if (error && error.textContent.trim()) return { error: error.textContent.trim() };
         const offer = [...document.querySelectorAll('[role="dialog"] button')].some((b) => b.textContent.trim() === '不保存');
         return offer ? { offer: true } : null;`,
      ),
    { timeout: 30000, what: 'the outcome of the sign-in' },
  );
  if (outcome.error) {
    const fields = await app.session.execute(
      "return [...document.querySelectorAll('main input')].map((i) => i.type === 'password' ? '(password)' : i.value);",
    );
    throw new Error(
      `the sign-in of ${user} failed: ${outcome.error} (fields: ${JSON.stringify(fields)})`,
    );
  }
  await clickElement(app, 'xpath', buttonNamed('不保存'));
  await waitForPath(app, '/dashboard');
  await waitForConsole(app);
}

/** Signs out through the avatar menu of the main navigation. */
export async function signOutThroughMenu(app) {
  await clickElement(app, 'css selector', 'nav[aria-label="主导航"] button[aria-haspopup="menu"]');
  await clickElement(app, 'xpath', "//*[@role='menuitem'][normalize-space(.)='退出登录']");
}

/** The keys whose values differ between two records; tokens stay out of failure messages. */
export function differingKeys(a, b, keys) {
  return keys.filter((k) => JSON.stringify(a?.[k]) !== JSON.stringify(b?.[k]));
}
