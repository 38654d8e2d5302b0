// What a first visit of the console loads: "/login", and signed in
// "/dashboard" and "/issue", each in a fresh Chromium context (cold cache)
// against platform-dev, counting every same-origin response until the page
// is usable. Prints a table per route (raw and Brotli quality 11 bytes of
// the JavaScript, CSS and other responses) and one FIGURE line per budget,
// with the budget as the baseline and a ratio limit of 1.
//   weight.mjs --build-dir DIR   DIR/bin/platform-dev is started for it
//              [--details FILE]  every counted response as CSV
//              [--shots DIR]     a screenshot of each route once usable
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants } from 'node:zlib';
import { startPlatform } from '../../tests/e2e/support/platform.mjs';
import { buildConsole } from '../../tests/e2e/console/lib/build.mjs';
import { CHROMIUM_FLAGS, findChromium } from '../../tests/e2e/console/lib/env.mjs';
import { serveStatic } from '../../tests/e2e/console/lib/static-server.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '../..');
const { chromium } = createRequire(join(repo, 'tests/e2e/console/package.json'))('playwright-core');

const PASSWORD = 'bench-demo-password';
const KIB = 1024;
// Chunks of the scan map (its chart library and outlines) load on first use
// and are left out of the dashboard's budget.
const MAP_CHUNK = /\/assets\/(map-|echarts|world|china|usa)[^/]*$/;

const ROUTES = [
  {
    path: '/login',
    signedIn: false,
    budgetKiB: 150,
    usable: (page) => page.getByTestId('login-submit').waitFor(),
  },
  {
    path: '/dashboard',
    signedIn: true,
    budgetKiB: 350,
    withoutMaps: true,
    usable: (page) => page.getByTestId('kpi-value').first().waitFor(),
  },
  {
    path: '/issue',
    signedIn: true,
    usable: (page) => page.getByText('系统自动防重复生成').waitFor(),
  },
];
const ANY_ROUTE_KIB = 500;

function args() {
  const out = {};
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i++) {
    const [key, inline] = argv[i].split('=', 2);
    const value = inline ?? argv[++i];
    if (key === '--build-dir') out.buildDir = value;
    else if (key === '--details') out.details = value;
    else if (key === '--shots') out.shots = value;
    else throw new Error(`unknown option ${argv[i]}`);
  }
  if (!out.buildDir) throw new Error('usage: weight.mjs --build-dir DIR [--details FILE]');
  return out;
}

const brotli = (bytes) =>
  brotliCompressSync(bytes, {
    params: {
      [constants.BROTLI_PARAM_QUALITY]: 11,
      [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  }).length;

function kindOf(url, type) {
  if (/\.m?js$/.test(url.pathname) || /javascript/.test(type)) return 'js';
  if (/\.css$/.test(url.pathname) || /text\/css/.test(type)) return 'css';
  return 'other';
}

/** Every same-origin response until `usable` resolves, with its bytes. */
async function firstVisit(browser, origin, route, storageState, shots) {
  const context = await browser.newContext({
    baseURL: origin,
    locale: 'zh-CN',
    storageState,
  });
  context.setDefaultTimeout(60_000);
  const page = await context.newPage();
  const pending = [];
  let open = true;
  page.on('response', (response) => {
    const url = new URL(response.url());
    if (!open || url.origin !== origin || response.status() !== 200) return;
    pending.push(
      response.body().then(
        (body) => ({
          url,
          kind: kindOf(url, response.headers()['content-type'] ?? ''),
          body,
        }),
        () => null,
      ),
    );
  });
  await page.goto(route.path);
  try {
    await route.usable(page);
  } catch (e) {
    const shot = join(tmpdir(), `orvane-console-bench${route.path.replace(/\//g, '-')}.png`);
    await page.screenshot({ path: shot, fullPage: true }).catch(() => undefined);
    throw new Error(`${route.path} did not become usable (screenshot: ${shot}): ${e.message}`);
  }
  open = false;
  if (shots)
    await page.screenshot({
      path: join(shots, `${route.path.slice(1)}.png`),
      fullPage: true,
    });
  if (new URL(page.url()).pathname !== route.path)
    throw new Error(`${route.path} ended on ${page.url()}`);
  const files = (await Promise.all(pending)).filter((f) => f !== null);
  await context.close();
  return files.map((f) => ({
    path: f.url.pathname,
    kind: f.kind,
    map: MAP_CHUNK.test(f.url.pathname),
    raw: f.body.length,
    brotli: brotli(f.body),
  }));
}

// A refresh token is used up by the visit that restores the session with it,
// so each signed-in visit gets a sign-in of its own.
async function signedInState(browser, origin) {
  const context = await browser.newContext({
    baseURL: origin,
    locale: 'zh-CN',
  });
  context.setDefaultTimeout(60_000);
  const page = await context.newPage();
  await page.goto('/login');
  await page.getByLabel('公司名称', { exact: true }).fill('demo');
  await page.getByLabel('用户名', { exact: true }).fill('operator');
  await page.getByLabel('密码', { exact: true }).fill(PASSWORD);
  await page.getByTestId('login-submit').click();
  // The offer to save the password, when it comes, is declined.
  const no = page.getByRole('button', { name: '不保存' });
  await Promise.race([page.waitForURL('**/dashboard'), no.waitFor().then(() => no.click())]);
  await page.waitForURL('**/dashboard');
  const state = await context.storageState();
  await context.close();
  return state;
}

const kib = (n) => (n / KIB).toFixed(1);

function sums(files) {
  const out = { js: [0, 0], css: [0, 0], other: [0, 0], all: [0, 0] };
  for (const f of files) {
    for (const k of [f.kind, 'all']) {
      out[k][0] += f.raw;
      out[k][1] += f.brotli;
    }
  }
  return out;
}

async function main() {
  const { buildDir, details, shots } = args();
  const work = await mkdtemp(join(tmpdir(), 'orvane-console-bench-'));
  let platform;
  let web;
  let browser;
  try {
    web = await serveStatic(join(work, 'dist'), { port: 0 });
    platform = await startPlatform({
      buildDir,
      password: PASSWORD,
      allowOrigins: [web.url],
    });
    const started = Date.now();
    await buildConsole({
      desktopDir: join(repo, 'apps', 'desktop'),
      outDir: join(work, 'dist'),
      apiBase: platform.apiBase,
    });
    process.stderr.write(`console built in ${Date.now() - started} ms\n`);
    const launch = [...CHROMIUM_FLAGS];
    if (process.getuid?.() === 0) launch.push('--no-sandbox');
    browser = await chromium.launch({
      executablePath: findChromium(),
      args: launch,
    });
    const origin = new URL(web.url).origin;

    const rows = [];
    const csv = ['route,path,kind,map,raw,brotli'];
    const line = (cells) => cells.map((c, i) => String(c).padStart(i === 0 ? 0 : 9)).join(' ');
    console.log(
      line([
        'route'.padEnd(40),
        'js raw',
        'js br',
        'css raw',
        'css br',
        'other',
        'other br',
        'all raw',
        'all br',
        'budget',
      ]),
    );
    for (const route of ROUTES) {
      const files = await firstVisit(
        browser,
        origin,
        route,
        route.signedIn ? await signedInState(browser, origin) : undefined,
        shots,
      );
      for (const f of files)
        csv.push([route.path, f.path, f.kind, f.map, f.raw, f.brotli].join(','));
      // Every route stays under the overall limit; the dashboard's own
      // budget leaves out the map chunks, which it loads on first use.
      const shown = [
        {
          label: route.path,
          files,
          budget: route.withoutMaps ? ANY_ROUTE_KIB : (route.budgetKiB ?? ANY_ROUTE_KIB),
        },
      ];
      if (route.withoutMaps)
        shown.push({
          label: `${route.path} without map chunks`,
          files: files.filter((f) => !f.map),
          budget: route.budgetKiB,
        });
      for (const { label, files: counted, budget } of shown) {
        const s = sums(counted);
        console.log(
          line([
            `${label} (${counted.length} files)`.padEnd(40),
            kib(s.js[0]),
            kib(s.js[1]),
            kib(s.css[0]),
            kib(s.css[1]),
            kib(s.other[0]),
            kib(s.other[1]),
            kib(s.all[0]),
            kib(s.all[1]),
            `<= ${budget}`,
          ]),
        );
        rows.push({ label, brotli: s.all[1] / KIB, budget });
      }
    }
    console.log('(KiB; "br" is Brotli quality 11; budgets are Brotli KiB)');
    for (const r of rows)
      console.log(
        `FIGURE|console first visit: ${r.label}, Brotli|${r.brotli.toFixed(1)}|${r.budget}|KiB|1|max`,
      );
    if (details) await writeFile(details, csv.join('\n') + '\n');
  } finally {
    await browser?.close().catch(() => undefined);
    await platform?.stop().catch(() => undefined);
    await web?.close().catch(() => undefined);
    await rm(work, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e?.stack ?? String(e));
  process.exit(1);
});
