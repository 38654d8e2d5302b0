// Per-test pages with a screenshot kept under artifacts/ when a test fails.
import { join } from 'node:path';
import { AxeBuilder } from '@axe-core/playwright';
import { artifactsDir } from './env.mjs';
import { DEMO_COMPANY, DEMO_PASSWORD } from './accounts.mjs';

export const TIMEOUT = 20_000;

function fileName(title) {
  return title.replace(/[^\p{L}\p{N}]+/gu, '-').replace(/^-|-$/g, '').slice(0, 80) || 'test';
}

/**
 * Runs `fn` with a fresh browser context and page; fails on an uncaught page
 * error, and on failure keeps a screenshot.
 */
export async function withPage(env, title, fn) {
  const context = await env.browser.newContext({ baseURL: env.consoleUrl, locale: 'zh-CN' });
  context.setDefaultTimeout(TIMEOUT);
  context.setDefaultNavigationTimeout(30_000);
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(`pageerror: ${e.message}`));
  try {
    await fn({ page, context });
    // An uncaught error in the page is a fault even when the test's checks held.
    if (problems.length) throw new Error(`the page threw:\n${problems.join('\n')}`);
  } catch (e) {
    const shot = join(artifactsDir, `${fileName(title)}.png`);
    await page.screenshot({ path: shot, fullPage: true }).catch(() => undefined);
    const extra = problems.length ? `\n${problems.join('\n')}` : '';
    e.message = `${e.message}\n(screenshot: ${shot})${extra}`;
    throw e;
  } finally {
    await context.close().catch(() => undefined);
  }
}

/** Polls until `check` holds, failing with `what` after the time-out. */
export async function until(what, check, timeout = TIMEOUT) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      if (await check()) return;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

export function pathOf(page) {
  return new URL(page.url()).pathname;
}

export async function waitForPath(page, path) {
  await until(`path ${path} (at ${page.url()})`, () => pathOf(page) === path);
}

export function loginFields(page) {
  return {
    company: page.getByLabel('公司名称', { exact: true }),
    username: page.getByLabel('用户名', { exact: true }),
    password: page.getByLabel('密码', { exact: true }),
    submit: page.getByTestId('login-submit'),
  };
}

/**
 * Signs in through the login page and answers the save-password offer.
 * Resolves once the console shows its frame.
 */
export async function signInThroughPage(page, username, { save = false, password = DEMO_PASSWORD } = {}) {
  await page.goto('/login');
  const f = loginFields(page);
  await f.company.fill(DEMO_COMPANY);
  await f.username.fill(username);
  await f.password.fill(password);
  await f.submit.click();
  const dialog = page.getByRole('dialog');
  await dialog.waitFor();
  await dialog.getByRole('button', { name: save ? '保存' : '不保存', exact: true }).click();
  await waitForPath(page, '/dashboard');
  await page.getByRole('navigation', { name: '主导航' }).waitFor();
}

export async function railGroups(page) {
  const rail = page.getByRole('navigation', { name: '主导航' });
  return rail.getByRole('listitem').allInnerTexts();
}

/** Serious and critical accessibility violations of the page as it stands. */
export async function seriousViolations(page) {
  // react-aria's live announcer keeps an off-screen region of empty role="img"
  // nodes whose labels it has already removed; it is not part of any page.
  const result = await new AxeBuilder({ page }).exclude('[data-live-announcer]').analyze();
  return result.violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id} (${v.impact}): ${v.help}\n  ${v.nodes.map((n) => n.target.join(' ')).join('\n  ')}`);
}
