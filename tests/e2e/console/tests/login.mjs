// The login page against the platform server: saved passwords and single sign-on.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { DEMO_COMPANY, DEMO_PASSWORD, SSO_COMPANY } from '../lib/accounts.mjs';
import { loginFields, pathOf, signInThroughPage, until, waitForPath, withPage } from '../lib/harness.mjs';
import { signOutThroughMenu } from '../lib/shell.mjs';

async function submitLogin(page, username, password) {
  await page.goto('/login');
  const f = loginFields(page);
  await f.company.fill(DEMO_COMPANY);
  await f.username.fill(username);
  await f.password.fill(password);
  await f.submit.click();
}

export function register(env) {
  test('a saved password is offered again at the next visit of the same window, not in a new one', () =>
    withPage(env, 'saved password', async ({ page, context }) => {
      await signInThroughPage(page, 'operator', { save: true });
      await signOutThroughMenu(page);
      await waitForPath(page, '/login');
      const f = loginFields(page);
      await page.getByRole('button', { name: '已保存密码 · 点击清除' }).waitFor();
      assert.equal(await f.company.inputValue(), DEMO_COMPANY);
      assert.equal(await f.username.inputValue(), 'operator');
      assert.equal(await f.password.inputValue(), DEMO_PASSWORD);

      // A new window has a new session key: the history stays, the password does not.
      const fresh = await context.newPage();
      await fresh.goto('/login');
      const g = loginFields(fresh);
      await until('prefilled company', async () => (await g.company.inputValue()) === DEMO_COMPANY);
      assert.equal(await g.username.inputValue(), 'operator');
      assert.equal(await g.password.inputValue(), '');
    }));

  test('single sign-on leaves for the backend and comes back signed out with the company kept', () =>
    withPage(env, 'single sign-on', async ({ page }) => {
      await page.goto('/login');
      const f = loginFields(page);
      await f.company.fill(DEMO_COMPANY);
      const handOff = page.waitForRequest((r) => r.url().includes('/auth/sso/feishu/authorize'));
      await page.getByTestId('login-sso-feishu').click();
      const request = await handOff;
      const url = new URL(request.url());
      assert.equal(`${url.origin}${url.pathname}`, `${env.platform.apiBase}/auth/sso/feishu/authorize`);
      assert.equal(url.searchParams.get('returnTo'), env.consoleUrl);
      assert.equal(url.searchParams.get('slug'), DEMO_COMPANY);
      await until('return to the console', () => page.url().startsWith(env.consoleUrl));
      await waitForPath(page, '/login');
      await until('company kept', async () => (await f.company.inputValue()) === DEMO_COMPANY);
      assert.equal(pathOf(page), '/login');
    }));

  test('a company that enforces single sign-on hides the password sign-in until the company changes', () =>
    withPage(env, 'enforced single sign-on', async ({ page }) => {
      await page.goto('/login');
      const f = loginFields(page);
      await f.company.fill(SSO_COMPANY);
      await page.getByTestId('login-enforced-hint').waitFor();
      assert.equal(await f.username.count(), 0);
      assert.equal(await f.submit.count(), 0);
      await f.company.fill(DEMO_COMPANY);
      await f.submit.waitFor();
      await f.username.waitFor();
      assert.equal(await page.getByTestId('login-enforced-hint').count(), 0);
    }));

  test('a single sign-on button without a company asks for it and stays', () =>
    withPage(env, 'single sign-on without company', async ({ page }) => {
      await page.goto('/login');
      await page.getByTestId('login-sso-wecom').click();
      await assert.doesNotReject(
        page.getByText('请先输入公司名称,再使用第三方账号登录').waitFor(),
      );
      assert.equal(pathOf(page), '/login');
    }));

  test('a wrong password shows the server message and keeps the user on the page', () =>
    withPage(env, 'wrong password', async ({ page }) => {
      await submitLogin(page, 'operator', 'not-the-password');
      const error = page.getByTestId('login-error');
      await error.waitFor();
      assert.notEqual((await error.innerText()).trim(), '');
      assert.equal(pathOf(page), '/login');
    }));

  test('an account without the product is refused with the authorisation text', () =>
    withPage(env, 'outsider', async ({ page }) => {
      await submitLogin(page, 'outsider', DEMO_PASSWORD);
      await page.getByText('当前账号未获授权使用此应用，请联系管理员单独授权。').waitFor();
      assert.equal(pathOf(page), '/login');
    }));
}
