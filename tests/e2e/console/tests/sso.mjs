// Single sign-on end to end: a company's OIDC connection against
// platform-dev's own identity provider, and a member signing in to the
// console through the login page's hand-off and the provider's form.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { apiRequest, LABS_ENTERPRISE_ID, signIn } from '../../support/platform.mjs';
import { DEMO_PASSWORD } from '../lib/accounts.mjs';
import { loginFields, pathOf, until, waitForPath, withPage } from '../lib/harness.mjs';

const LABS_COMPANY = 'demo-labs';

export function register(env) {
  test('a company with an OIDC connection signs its member in through the identity provider', async () => {
    const { access_token: admin } = await signIn(env.platform.apiBase, { user: 'admin', password: DEMO_PASSWORD });
    const client = await apiRequest(env.platform.apiBase, admin, '/dev-idp/clients', {
      method: 'POST',
      body: { name: 'e2e console' },
    });
    await apiRequest(env.platform.apiBase, admin, '/sso', {
      method: 'POST',
      enterprise: LABS_ENTERPRISE_ID,
      body: {
        provider: 'oidc',
        name: '实验室 IdP',
        isEnabled: true,
        enforceLogin: false,
        config: { issuer: client.issuer, clientId: client.clientId, clientSecret: client.clientSecret },
      },
    });

    await withPage(env, 'oidc single sign-on', async ({ page }) => {
      await page.goto('/login');
      await loginFields(page).company.fill(LABS_COMPANY);
      await page.getByTestId('login-sso-feishu').click();
      // The provider's own sign-in form, on platform-dev.
      await until('the identity provider', () => page.url().startsWith(`${client.issuer}/authorize`));
      await page.getByLabel('邮箱').fill('viewer@demo.example');
      await page.getByLabel('密码').fill(DEMO_PASSWORD);
      await page.getByRole('button', { name: '登录并授权' }).click();
      // The viewer is no member of the labs: the platform says so and signs nobody in.
      await page.getByText('账号 viewer@demo.example 不是本企业的成员').waitFor();
      await page.getByRole('link', { name: '返回登录页' }).click();
      await waitForPath(page, '/login');
      await until('company kept', async () => (await loginFields(page).company.inputValue()) === LABS_COMPANY);

      await page.getByTestId('login-sso-feishu').click();
      await until('the identity provider again', () => page.url().startsWith(`${client.issuer}/authorize`));
      await page.getByLabel('邮箱').fill('operator@demo.example');
      await page.getByLabel('密码').fill(DEMO_PASSWORD);
      await page.getByRole('button', { name: '登录并授权' }).click();
      await until('the console signed in', () => page.url().startsWith(env.consoleUrl) && pathOf(page) !== '/login');
      await page.getByRole('navigation', { name: '主导航' }).waitFor();
      const org = await page.evaluate(() => JSON.parse(sessionStorage.getItem('orvane_tokens') ?? '{}').orgId);
      assert.equal(org, LABS_ENTERPRISE_ID);
    });
  });
}
