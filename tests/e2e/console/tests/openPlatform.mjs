// Custom domains, shop integrations and platform credentials: a domain
// added, verified and followed until its certificate is issued; a shop
// connected through the app-install page; credentials saved and tested
// without ever coming back; refusals for a viewer.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { apiRequest, signIn } from '../../support/platform.mjs';
import { DEMO_PASSWORD } from '../lib/accounts.mjs';
import { seriousViolations, signInThroughPage, until, withPage } from '../lib/harness.mjs';

export function register(env) {
  test('a brand domain is verified and its certificate followed until issued', async () => {
    await withPage(env, 'domains lifecycle', async ({ page }) => {
      await signInThroughPage(page, 'operator');
      await page.goto('/domains');
      await page.getByRole('heading', { name: '白标域名', exact: true }).waitFor();
      const table = page.getByRole('grid', { name: '白标域名列表' });
      await table.getByText('scan.demo-brand.example').waitFor();
      assert.deepEqual(await seriousViolations(page), [], 'domains page');

      const field = page.getByRole('textbox', { name: /域名\(如/ });
      await field.fill('  e2e.brand.example ');
      await page.getByRole('button', { name: '添加', exact: true }).click();
      await page.getByText('已添加域名 e2e.brand.example,按引导配置 DNS 后验证').waitFor();
      // The same host again is refused.
      await field.fill('e2e.brand.example');
      await field.press('Enter');
      await page.getByText(/quilora API 409/).waitFor();

      const guide = page.getByRole('region', { name: 'DNS 配置引导' });
      const section = guide.locator('details').filter({ hasText: 'e2e.brand.example' });
      await section.getByText('edge.quilora.example').waitFor();
      await section.getByText(/^quilora-verify=/).waitFor();
      await section.getByRole('button', { name: '验证' }).click();
      await page.getByText('已提交验证,等待 DNS 校验').waitFor();
      const row = table.getByRole('row').filter({ hasText: 'e2e.brand.example' });
      await row.getByText('验证中').waitFor();
      // The page polls by itself: nothing is pressed from here on.
      await row.getByText('已签发').waitFor({ timeout: 60_000 });
      await row.getByText('已生效').waitFor();
      assert.equal(await guide.getByText('e2e.brand.example').count(), 0);
      assert.equal(await row.getByLabel('TLS 签发中').count(), 0);

      await row.getByRole('button', { name: '删除域名' }).click();
      const dialog = page.getByRole('dialog');
      await dialog.getByText(/该域名已生效,删除后将立即中断/).waitFor();
      await dialog.getByRole('button', { name: '删除' }).click();
      await page.getByText('已删除 e2e.brand.example').waitFor();
    });

    await withPage(env, 'domains refused to a viewer', async ({ page }) => {
      await signInThroughPage(page, 'viewer');
      await page.goto('/domains');
      // A viewer may read the list (the issuing page prints on it) but not add.
      await page.getByRole('grid', { name: '白标域名列表' }).getByText('scan.demo-brand.example').waitFor();
      await page.getByRole('textbox', { name: /域名\(如/ }).fill('viewer.brand.example');
      await page.getByRole('button', { name: '添加', exact: true }).click();
      await page.getByText(/quilora API 403/).waitFor();
    });
  });

  test('a shop is connected through the app-install page; the allowlist keeps synchronised domains', async () => {
    await withPage(env, 'integrations install', async ({ page, context }) => {
      await signInThroughPage(page, 'operator');
      await page.goto('/integrations');
      await page.getByRole('heading', { name: '集成生态', exact: true }).waitFor();
      await page.getByText('部分连接为「仅登记」,未走 App 授权').waitFor();
      assert.deepEqual(await seriousViolations(page), [], 'integrations page');

      await page.getByRole('textbox', { name: '店铺域名' }).fill(' e2e-shop.myshopify.com ');
      const popup = context.waitForEvent('page');
      await page.getByRole('button', { name: /一键安装 App/ }).click();
      const auth = await popup;
      await auth.waitForLoadState();
      assert.ok(auth.url().startsWith(`${env.platform.apiBase}/quilora/apps/shopify/authorize?`), auth.url());
      await auth.getByText('e2e-shop.myshopify.com').waitFor();
      await auth.getByRole('button', { name: '授权安装' }).click();
      await auth.getByRole('heading', { name: '已连接' }).waitFor();
      await auth.close();
      await page.getByText('已打开授权页;完成安装后回到此页刷新即见「已连接」').waitFor();

      await page.reload();
      const table = page.getByRole('grid', { name: '已配置连接列表' });
      const row = table.getByRole('row').filter({ hasText: 'e2e-shop.myshopify.com' });
      await row.getByText('已连接').waitFor();
      assert.equal(await row.getByText('占位').count(), 0);

      const allow = page.getByRole('grid', { name: '扫码目的地白名单' });
      const synced = allow.getByRole('row').filter({ hasText: 'e2e-shop.myshopify.com' });
      await synced.getByText('平台应用').waitFor();
      await synced.getByRole('button', { name: '行操作' }).click();
      assert.equal(await page.getByRole('menuitem', { name: '移出白名单' }).getAttribute('aria-disabled'), 'true');
      await page.keyboard.press('Escape');

      await page.getByRole('textbox', { name: '添加域名(手工)' }).fill(' Manual-E2E.Example.com ');
      await page.getByRole('region', { name: '扫码目的地白名单' }).getByRole('button', { name: '添加' }).click();
      await page.getByText('已加入白名单:manual-e2e.example.com').waitFor();
      const manual = allow.getByRole('row').filter({ hasText: 'manual-e2e.example.com' });
      await manual.getByRole('button', { name: '行操作' }).click();
      await page.getByRole('menuitem', { name: '移出白名单' }).click();
      await page.getByRole('dialog').getByRole('button', { name: '移出' }).click();
      await page.getByText('已移出:manual-e2e.example.com').waitFor();
    });
  });

  test('credentials are saved and tested but never shown again; the import is for platform administrators', async () => {
    const api = env.platform.apiBase;
    const secret = 'veryfi-e2e-secret-5521';
    await withPage(env, 'credentials save and test', async ({ page }) => {
      await signInThroughPage(page, 'operator');
      await page.goto('/credentials');
      await page.getByRole('heading', { name: '平台凭证', exact: true }).waitFor();
      assert.equal(await page.getByRole('button', { name: /从环境导入/ }).count(), 0);
      const card = page.getByRole('region', { name: 'Veryfi 小票 OCR' });
      await card.getByText('未配').waitFor();
      assert.deepEqual(await seriousViolations(page), [], 'credentials page');
      const save = card.getByRole('button', { name: '保存' });
      await card.getByLabel('Client ID *').fill('client-1');
      assert.ok(await save.isDisabled(), 'saving needs the secret');
      await card.getByLabel('API Key *').fill(secret);
      await save.click();
      await page.getByText('Veryfi 小票 OCR 凭证已保存').waitFor();
      await card.getByText('已配').waitFor();
      assert.equal(await card.getByLabel('API Key *').inputValue(), '');

      // Username is still missing: the check says so.
      await card.getByRole('button', { name: '测试' }).click();
      await card.getByText('校验未通过').waitFor();
      await card.getByText('缺少必填字段:Username').waitFor();
      await card.getByLabel('Username *').fill('ops@demo.example');
      await card.getByLabel('API Key *').fill(secret);
      await save.click();
      await page.getByText('Veryfi 小票 OCR 凭证已保存').waitFor();
      await card.getByRole('button', { name: '测试' }).click();
      await card.getByText('字段齐全(未实连)').waitFor();
      await card.getByText('clientId:client-1').waitFor();
      assert.equal(await page.getByText(secret).count(), 0);
    });
    const operator = (await signIn(api, { user: 'operator', password: DEMO_PASSWORD })).access_token;
    const listed = JSON.stringify(await apiRequest(api, operator, '/quilora/credentials'));
    assert.ok(!listed.includes(secret), 'the secret came back from the server');

    await withPage(env, 'credentials import as platform administrator', async ({ page }) => {
      await signInThroughPage(page, 'admin');
      await page.goto('/credentials');
      await page.getByRole('button', { name: /从环境导入/ }).click();
      await page.getByText('环境无可导入的完整凭证').waitFor();
    });

    await withPage(env, 'credentials refused to a viewer', async ({ page }) => {
      await signInThroughPage(page, 'viewer');
      await page.goto('/credentials');
      await page.getByText(/quilora API 403/).waitFor();
      await until('no card', async () => (await page.getByRole('button', { name: '保存' }).count()) === 0);
    });
  });
}
