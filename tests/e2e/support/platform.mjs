// Shared by the end-to-end suites: start the local platform server
// (platform-dev) on a free port with a fresh data folder, sign in, create
// notifications. Plain Node 20 (fetch, child_process); no npm dependencies.
//
//   import { startPlatform, signIn } from '../support/platform.mjs';
//   const platform = await startPlatform({ password: 'e2e-pw', allowOrigins: [webOrigin] });
//   const tokens = await signIn(platform.apiBase, { user: 'operator', password: 'e2e-pw' });
//   ...
//   await platform.stop();
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const DEMO_COMPANY = 'demo';
/** The demo accounts of every fresh data folder, by what they may do. */
export const DEMO_ACCOUNTS = Object.freeze({
  operator: 'every quilora scope and the product right',
  viewer: 'the read-only quilora scopes and the product right',
  outsider: 'signs in, but lacks the product right (the access check answers 403)',
  admin: 'platform administrator (platform:admin)',
});
export const DEMO_ENTERPRISE_ID = 'ent-demo';
/** A second enterprise of the operator (as a viewer), for switching. */
export const LABS_ENTERPRISE_ID = 'ent-demo-labs';
/** A company that enforces single sign-on with the provider "feishu". */
export const SSO_COMPANY = 'sso-demo';

const READY = /^listening (http:\/\/[^\s]+)$/m;
// Scanned codes' pages are drawn by the console's renderer through this program.
const RENDERER = resolve(dirname(fileURLToPath(import.meta.url)), '../../../apps/edge-dev/server.mjs');

/**
 * Starts platform-dev from `buildDir`/bin (default: $ORVANE_BUILD_DIR).
 * Resolves once the server listens; rejects with its output when it does not
 * start within `startTimeoutMs`.
 *
 * @param {object} [options]
 * @param {string} [options.password] demo password (default 'e2e-demo-password')
 * @param {string[]} [options.allowOrigins] extra CORS origins
 * @param {number} [options.accessTtl] access-token lifetime in seconds
 * @param {string} [options.dataDir] reuse a folder (kept at stop); default: a fresh one, removed at stop
 * @param {string[]} [options.extraArgs]
 * @param {string} [options.buildDir]
 * @param {number} [options.startTimeoutMs]
 * @returns {Promise<{baseUrl: string, apiBase: string, port: number, dataDir: string, password: string, log: () => string, stop: () => Promise<void>}>}
 */
export async function startPlatform(options = {}) {
  const buildDir = options.buildDir ?? process.env.ORVANE_BUILD_DIR;
  if (!buildDir) throw new Error('startPlatform: set ORVANE_BUILD_DIR or pass buildDir');
  const binary = join(buildDir, 'bin', 'platform-dev');
  if (!existsSync(binary)) throw new Error(`platform-dev is not built: ${binary}`);
  const password = options.password ?? 'e2e-demo-password';
  const ownData = !options.dataDir;
  const dataDir = options.dataDir ?? (await mkdtemp(join(tmpdir(), 'orvane-platform-')));

  const args = ['--listen', '127.0.0.1:0', '--data', dataDir, '--demo-password', password];
  if (options.accessTtl !== undefined) args.push('--access-ttl', String(options.accessTtl));
  for (const origin of options.allowOrigins ?? []) args.push('--allow-origin', origin);
  if (existsSync(RENDERER)) args.push('--renderer', RENDERER, '--node', process.execPath);
  args.push(...(options.extraArgs ?? []));

  const child = spawn(binary, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let log = '';
  // Keep reading both pipes for the whole run so the server never blocks.
  const keep = (text) => (log = (log + text).slice(-50_000));
  child.stderr.on('data', (c) => keep(c.toString()));
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));

  let baseUrl;
  try {
    baseUrl = await new Promise((resolve, reject) => {
      const timer = setTimeout(
        () => reject(new Error(`platform-dev did not start in time:\n${out}${log}`)),
        options.startTimeoutMs ?? 30_000,
      );
      child.stdout.on('data', (c) => {
        const text = c.toString();
        out += text;
        keep(text);
        const m = READY.exec(out);
        if (m) {
          clearTimeout(timer);
          resolve(m[1]);
        }
      });
      child.once('error', (e) => {
        clearTimeout(timer);
        reject(e);
      });
      exited.then(({ code, signal }) => {
        clearTimeout(timer);
        reject(new Error(`platform-dev exited at start (${code ?? signal}):\n${out}${log}`));
      });
    });
  } catch (e) {
    child.kill('SIGKILL');
    if (ownData) await rm(dataDir, { recursive: true, force: true });
    throw e;
  }

  let stopped;
  return {
    baseUrl,
    apiBase: `${baseUrl}/api/v1`,
    port: Number(new URL(baseUrl).port),
    dataDir,
    password,
    log: () => log,
    stop() {
      stopped ??= (async () => {
        if (child.exitCode === null && child.signalCode === null) {
          child.kill('SIGTERM');
          const timer = setTimeout(() => child.kill('SIGKILL'), 10_000);
          await exited;
          clearTimeout(timer);
        }
        if (ownData) await rm(dataDir, { recursive: true, force: true });
      })();
      return stopped;
    },
  };
}

async function answer(res, what) {
  const text = await res.text();
  let body;
  try {
    body = text ? JSON.parse(text) : undefined;
  } catch {
    body = undefined;
  }
  if (!res.ok) {
    const err = new Error(`${what}: HTTP ${res.status}: ${body?.message ?? text}`);
    err.status = res.status;
    err.body = body;
    throw err;
  }
  return body;
}

/**
 * Signs in like the console does. Resolves to the token answer
 * ({access_token, refresh_token, id_token, expires_in, org_id, scopes});
 * rejects with an Error carrying `status` and `body` on failure.
 */
export async function signIn(apiBase, { company = DEMO_COMPANY, user, password }) {
  const res = await fetch(`${apiBase}/auth/headless-login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ companyName: company, username: user, password, productId: 'quilora' }),
  });
  return answer(res, `sign-in of ${user}`);
}

/** A signed request below the API base; resolves to the parsed answer. */
export async function apiRequest(apiBase, token, path, { method = 'GET', body, enterprise } = {}) {
  const headers = { Authorization: `Bearer ${token}` };
  if (enterprise) headers['X-Enterprise-Id'] = enterprise;
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  const res = await fetch(`${apiBase}${path}`, {
    method,
    headers,
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return answer(res, `${method} ${path}`);
}

/**
 * Creates a notification for a demo user through the server's test route
 * (needs an administrator's token). Resolves to the stored notification.
 */
export async function createNotification(apiBase, adminToken, notification) {
  return apiRequest(apiBase, adminToken, '/dev/notifications', {
    method: 'POST',
    body: { companyName: DEMO_COMPANY, ...notification },
  });
}
