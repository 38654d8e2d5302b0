// The assistant against the real OpenClaw gateway: one world of its own,
// run by ../assistant/run inside a private network namespace. platform-dev
// serves the console's backend and the gateway's scripted model; the
// console is built with that gateway as its browser host.
import { randomBytes } from 'node:crypto';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe } from 'node:test';
import { chromium } from 'playwright-core';
import { freePort, startGateway } from '../../../tools/openclaw/gateway.mjs';
import { startPlatform } from '../support/platform.mjs';
import { DEMO_PASSWORD } from './lib/accounts.mjs';
import { buildConsole } from './lib/build.mjs';
import { CHROMIUM_FLAGS, artifactsDir, findChromium, repoDir, suiteDir } from './lib/env.mjs';
import { serveStatic } from './lib/static-server.mjs';
import * as assistant from './tests/assistant.mjs';

const env = {};

async function setUp() {
  await mkdir(artifactsDir, { recursive: true });
  const outDir = join(suiteDir, 'dist-assistant');
  env.web = await serveStatic(outDir, { port: 0 });
  env.consoleUrl = env.web.url;
  env.platform = await startPlatform({
    buildDir: process.env.ORVANE_BUILD_DIR ?? join(repoDir, 'build', 'dev'),
    password: DEMO_PASSWORD,
    allowOrigins: [env.web.url],
  });
  const token = randomBytes(24).toString('base64url');
  // The build carries the gateway's address, so its port is chosen first.
  const port = await freePort();
  const started = Date.now();
  // The gateway takes half a minute or more to come up; the console builds meanwhile.
  const [gateway, built] = await Promise.allSettled([
    startGateway({
      modelBaseUrl: `${env.platform.apiBase}/dev-model/v1`,
      allowedOrigins: [env.web.url],
      port,
      token,
    }),
    buildConsole({
      desktopDir: join(repoDir, 'apps', 'desktop'),
      outDir,
      apiBase: env.platform.apiBase,
      env: { VITE_OPENCLAW_WS_URL: `ws://127.0.0.1:${port}`, VITE_OPENCLAW_TOKEN: token },
    }),
  ]);
  if (gateway.status === 'fulfilled') env.gateway = gateway.value;
  if (gateway.status === 'rejected') throw gateway.reason;
  if (built.status === 'rejected') throw built.reason;
  process.stderr.write(`[e2e] gateway and console ready in ${Date.now() - started} ms\n`);
  const args = [...CHROMIUM_FLAGS];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  env.browser = await chromium.launch({ executablePath: findChromium(), args });
}

describe('assistant end to end', { concurrency: 1 }, () => {
  before(async () => {
    try {
      await setUp();
    } catch (e) {
      await tearDown();
      throw e;
    }
  });
  after(tearDown);
  assistant.register(env);
});

async function tearDown() {
  await env.browser?.close().catch(() => undefined);
  await env.gateway?.stop().catch(() => undefined);
  await env.platform?.stop().catch(() => undefined);
  await env.web?.close().catch(() => undefined);
}
