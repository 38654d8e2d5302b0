// Notifications arriving live from the platform server: toasts, the bell, the
// centre, and the stream coming back after the server restarts. These cases
// run against a server of their own, built into a console of their own, so
// that restarting it leaves the other cases alone.
import assert from 'node:assert/strict';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, test } from 'node:test';
import { createNotification, signIn as apiSignIn, startPlatform } from '../../support/platform.mjs';
import { buildConsole } from '../lib/build.mjs';
import { repoDir } from '../lib/env.mjs';
import { signInThroughPage, until, waitForPath, withPage } from '../lib/harness.mjs';
import { DEMO_PASSWORD } from '../lib/accounts.mjs';
import { serveStatic } from '../lib/static-server.mjs';

const buildDir = () => resolve(process.env.ORVANE_BUILD_DIR ?? join(repoDir, 'build', 'dev'));

// Vite refuses to start while another build of the same project runs, which
// happens on a machine shared with other work: wait for it and try again.
async function buildWithRetry(options) {
  for (let attempt = 1; ; attempt += 1) {
    try {
      return await buildConsole(options);
    } catch (e) {
      if (attempt >= 10 || !/Found another Vite build process/.test(e.message)) throw e;
      await new Promise((r) => setTimeout(r, 3_000));
    }
  }
}

/** A platform server that can be restarted on the same port and data. */
async function restartableWorld() {
  const outDir = await mkdtemp(join(tmpdir(), 'orvane-e2e-notify-web-'));
  const web = await serveStatic(outDir, { port: 0 });
  const dataDir = await mkdtemp(join(tmpdir(), 'orvane-e2e-notify-'));
  const start = (extraArgs = []) =>
    startPlatform({
      buildDir: buildDir(),
      dataDir,
      password: DEMO_PASSWORD,
      allowOrigins: [new URL(web.url).origin],
      extraArgs,
    });
  const cleanUp = async (platform) => {
    await platform?.stop().catch(() => undefined);
    await web.close().catch(() => undefined);
    await rm(dataDir, { recursive: true, force: true });
    await rm(outDir, { recursive: true, force: true });
  };
  let platform;
  try {
    platform = await start();
    await buildWithRetry({ desktopDir: join(repoDir, 'apps', 'desktop'), outDir, apiBase: platform.apiBase });
  } catch (e) {
    await cleanUp(platform);
    throw e;
  }
  const port = platform.port;
  return {
    consoleUrl: web.url,
    apiBase: () => platform.apiBase,
    async restart() {
      await platform.stop();
      platform = await start(['--listen', `127.0.0.1:${port}`]);
    },
    close: () => cleanUp(platform),
  };
}

let counter = 0;
async function notify(world, fields) {
  const admin = await apiSignIn(world.apiBase(), { user: 'admin', password: DEMO_PASSWORD });
  counter += 1;
  return createNotification(world.apiBase(), admin.access_token, {
    username: 'operator',
    title: `通知 ${counter}`,
    body: '批次已生成，可下载。',
    type: 'integrations.sync',
    ...fields,
  });
}

const bell = (page) => page.getByRole('button', { name: '通知', exact: true });
const bellCount = async (page) => {
  const badge = page.getByTestId('bell-badge');
  return (await badge.count()) === 0 ? '0' : badge.innerText();
};

export function register(env) {
  let world;
  const ready = async () => {
    world ??= await restartableWorld();
    return { ...env, consoleUrl: world.consoleUrl };
  };
  after(async () => {
    await world?.close();
  });

  test('a notification created on the server shows as one toast and one bell entry at once', async () =>
    withPage(await ready(), 'live notification', async ({ page }) => {
      await signInThroughPage(page, 'operator');
      await until('first unread count', async () => (await bellCount(page)) === '1');

      const started = Date.now();
      const created = await notify(world, { title: '导出完成', severity: 'warning' });
      const toast = page.getByTestId('notification-toast').filter({ hasText: '导出完成' });
      await toast.waitFor();
      const latency = Date.now() - started;
      process.stderr.write(`[e2e] live notification shown ${latency} ms after it was created\n`);
      await until('count 2', async () => (await bellCount(page)) === '2');

      await bell(page).click();
      const popover = page.getByRole('dialog', { name: '消息' });
      await popover.waitFor();
      const rows = popover.getByRole('list', { name: '最新消息' }).getByRole('listitem');
      await until('two rows', async () => (await rows.count()) === 2);
      assert.match(await rows.first().innerText(), /导出完成[\s\S]*集成/);
      // one warning: the list splits into messages and alerts
      await popover.getByRole('tab', { name: '预警' }).click();
      await until('one alert', async () => (await rows.count()) === 1);
      assert.ok(created.id);
    }));

  test('clicking a toast marks it read and opens the centre; only safe links become "前往处理"', async () =>
    withPage(await ready(), 'toast to centre', async ({ page }) => {
      await signInThroughPage(page, 'operator');
      await bell(page).waitFor();
      await until('bell counted', async () => Number(await bellCount(page)) >= 1);
      const before = Number(await bellCount(page));
      await notify(world, { title: '待处理批次', data: { link: '/issue', batch: 'B-7' } });
      const toast = page.getByTestId('notification-toast').filter({ hasText: '待处理批次' });
      await toast.waitFor();
      await until('count up', async () => Number(await bellCount(page)) === before + 1);
      await toast.click();
      const centre = page.getByRole('dialog', { name: '消息中心' });
      await centre.waitFor();
      const detail = centre.getByRole('article', { name: '待处理批次' });
      await detail.waitFor();
      assert.match(await detail.innerText(), /batch\s*B-7/);
      await until('count back', async () => Number(await bellCount(page)) === before);

      // a notification whose sender asks for a script gets no button
      await notify(world, { title: '可疑链接', data: { link: 'javascript:alert(1)' } });
      const row = centre.getByRole('button', { name: /^(未读 )?可疑链接/ });
      await row.waitFor();
      await row.click();
      await centre.getByRole('article', { name: '可疑链接' }).waitFor();
      assert.equal(await centre.getByRole('link', { name: '前往处理' }).count(), 0);

      await centre.getByRole('button', { name: /^(未读 )?待处理批次/ }).click();
      await centre.getByRole('link', { name: '前往处理' }).click();
      await waitForPath(page, '/issue');
      await centre.waitFor({ state: 'detached' });
    }));

  test('the centre marks everything read and clears the list', async () =>
    withPage(await ready(), 'centre actions', async ({ page }) => {
      await signInThroughPage(page, 'operator');
      await notify(world, { title: '清理前' });
      await page.getByTestId('notification-toast').filter({ hasText: '清理前' }).waitFor();
      await bell(page).click();
      await page.getByRole('dialog', { name: '消息' }).getByRole('button', { name: '查看全部 →' }).click();
      const centre = page.getByRole('dialog', { name: '消息中心' });
      await centre.waitFor();
      await centre.getByRole('button', { name: '全部已读' }).click();
      await until('all read', async () => (await centre.getByTestId('centre-unread').innerText()) === '已全部读完');
      assert.equal(await bellCount(page), '0');
      await centre.getByRole('button', { name: '清空' }).click();
      await centre.getByText('暂无消息').waitFor();
      await page.keyboard.press('Escape');
      await centre.waitFor({ state: 'detached' });
    }));

  test('the live stream comes back after the server restarts', async () =>
    withPage(await ready(), 'stream restart', async ({ page }) => {
      await signInThroughPage(page, 'operator');
      await notify(world, { title: '重启前' });
      await page.getByTestId('notification-toast').filter({ hasText: '重启前' }).waitFor();

      await world.restart();
      const started = Date.now();
      // The stream reopens by itself; keep sending until one arrives live.
      let shown = false;
      for (let attempt = 0; attempt < 30 && !shown; attempt += 1) {
        const { title } = await notify(world, { title: `重启后 ${attempt}` });
        shown = await page
          .getByTestId('notification-toast')
          .filter({ hasText: title })
          .waitFor({ timeout: 2_000 })
          .then(() => true, () => false);
      }
      assert.ok(shown, 'no live notification after the restart');
      process.stderr.write(`[e2e] live stream back ${Date.now() - started} ms after the restart\n`);
    }));
}
