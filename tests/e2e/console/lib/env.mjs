// The suite's world: platform-dev, the console built against it and served on
// 127.0.0.1:5113 (another free port when that one is taken), and Chromium.
import { execFileSync } from 'node:child_process';
import { mkdir } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { buildConsole } from './build.mjs';
import { startPlatform } from '../../support/platform.mjs';
import { DEMO_PASSWORD } from './accounts.mjs';
import { serveStatic } from './static-server.mjs';
import { startRelay } from './relay.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const suiteDir = resolve(here, '..');
export const repoDir = resolve(suiteDir, '../../..');
export const artifactsDir = join(suiteDir, 'artifacts');
const CONSOLE_PORT = 5113;

export const CHROMIUM_FLAGS = [
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export function findChromium() {
  if (process.env.ORVANE_CHROMIUM) return process.env.ORVANE_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // try the next name
    }
  }
  throw new Error('chromium not found on PATH (script/setup installs it)');
}

async function serveConsole(outDir) {
  try {
    return await serveStatic(outDir, { port: CONSOLE_PORT });
  } catch (e) {
    if (e?.code !== 'EADDRINUSE') throw e;
    process.stderr.write(`[e2e] port ${CONSOLE_PORT} is taken; serving the console on a free port\n`);
    return serveStatic(outDir, { port: 0 });
  }
}

export async function setUp() {
  const buildDir = resolve(process.env.ORVANE_BUILD_DIR ?? join(repoDir, 'build', 'dev'));
  const outDir = join(suiteDir, 'dist');
  await mkdir(artifactsDir, { recursive: true });
  const web = await serveConsole(outDir);
  const env = { web, consoleUrl: web.url };
  try {
    env.relay = await startRelay();
    env.platform = await startPlatform({
      buildDir,
      password: DEMO_PASSWORD,
      allowOrigins: [web.url],
      // Brand domains settle a second after each step, within one poll of the page.
      extraArgs: ['--im-relay', env.relay.url, '--domain-step-ms', '1000'],
    });
    const started = Date.now();
    await buildConsole({ desktopDir: join(repoDir, 'apps', 'desktop'), outDir, apiBase: env.platform.apiBase });
    process.stderr.write(`[e2e] console built against ${env.platform.apiBase} in ${Date.now() - started} ms\n`);
    const args = [...CHROMIUM_FLAGS];
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    env.browser = await chromium.launch({ executablePath: findChromium(), args });
    return env;
  } catch (e) {
    await tearDown(env);
    throw e;
  }
}

export async function tearDown(env) {
  await env.browser?.close().catch(() => undefined);
  await env.platform?.stop().catch(() => undefined);
  await env.web?.close().catch(() => undefined);
  await env.relay?.close().catch(() => undefined);
}
