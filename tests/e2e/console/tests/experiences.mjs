// The experience builder against platform-dev, and a printed code scanned in
// Chromium: compose a page from a template, see it in the preview, have a
// publish refused for a nameless form field, publish, scan a demo code and
// see the page, archive it and see the scan fall back; a viewer may not save.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { apiRequest, signIn } from '../../support/platform.mjs';
import { DEMO_PASSWORD } from '../lib/accounts.mjs';
import { seriousViolations, signInThroughPage, withPage } from '../lib/harness.mjs';

async function scanned(env, page, token) {
  const res = await page.goto(`${env.platform.baseUrl}/q/${token}`);
  assert.equal(res?.status(), 200, `scan of ${token}`);
  return page;
}

export function register(env) {
  test('compose from a template, preview, publish, scan a demo code; archive and the scan falls back', async () => {
    const api = env.platform.apiBase;
    const operator = (await signIn(api, { user: 'operator', password: DEMO_PASSWORD })).access_token;
    const [code] = await apiRequest(api, operator, '/quilora/codes?status=assigned&limit=1');
    assert.ok(code?.token, 'a bound demo code');

    await withPage(env, 'experience builder', async ({ page, context }) => {
      await signInThroughPage(page, 'operator');
      await page.goto('/experiences');
      await page.getByRole('heading', { name: '体验搭建器', exact: true }).waitFor();
      await page.getByText('已发布 v1').waitFor();
      const preview = page.frameLocator('iframe[title="体验预览"]');
      await preview.getByText('正品验真 · 感谢购买 2026 春季首发龙井').waitFor();
      assert.deepEqual(await seriousViolations(page), [], 'experience builder');

      await page.getByRole('button', { name: '从模板起步' }).first().click();
      const dialog = page.getByRole('dialog');
      await dialog.getByText('选一个模板快速生成体验,生成后仍可在搭建器自由增删模块。').waitFor();
      await dialog.getByRole('button', { name: /复购优惠页/ }).click();
      await page.getByText('已从模板「复购优惠页」创建体验').waitFor();
      await page.getByText('画布 · 3 个模块').waitFor();
      await page.getByText('草稿', { exact: true }).waitFor();
      await preview.getByText('感谢再次选择我们').waitFor();

      // A form field without a name: saved, but the publish is refused.
      await page.getByRole('button', { name: '表单 留资/问卷' }).click();
      await page.getByRole('button', { name: '添加字段' }).click();
      await page.getByRole('button', { name: '发布' }).click();
      await page.getByText(/^发布失败\(请检查模块必填项\):quilora API 422: .*表单字段缺少字段名/).waitFor();
      await page.getByText('草稿', { exact: true }).waitFor();
      const canvas = page.getByRole('list', { name: '画布模块' });
      await canvas.getByRole('listitem').last().getByRole('button', { name: '删除' }).click();

      await page.getByRole('button', { name: '文本 标题/正文' }).click();
      await page.getByRole('textbox', { name: '文本', exact: true }).fill('E2E 专享内容');
      await preview.getByText('E2E 专享内容').waitFor();
      await page.getByRole('button', { name: '发布' }).click();
      await page.getByText('已发布 v1', { exact: true }).first().waitFor();
      await page.getByRole('button', { name: '嵌入代码' }).click();
      await page.getByRole('dialog', { name: '嵌入到目标网站' }).getByText('data-quilora-exp', { exact: false }).first().waitFor();
      await page.getByRole('dialog').getByRole('button', { name: '关闭' }).click();

      // The scan shows the page just published, rendered with its code.
      const consumer = await scanned(env, await context.newPage(), code.token);
      await consumer.getByText('E2E 专享内容').waitFor();
      assert.equal(await consumer.title(), '复购优惠页');
      await consumer.getByText('正品 · 首次激活').waitFor();
      const shop = await consumer.locator('a.ql-cta').first().getAttribute('href');
      assert.equal(new URL(shop).searchParams.get('quilora_ref'), code.token);
      const scans = await apiRequest(api, operator, `/quilora/codes/${code.token}/scans`);
      assert.equal(scans.length, 1);
      assert.equal((await apiRequest(api, operator, `/quilora/codes/${code.token}`)).status, 'active');

      await page.getByRole('button', { name: '归档' }).click();
      const confirm = page.getByRole('dialog');
      await confirm.getByText('归档(退役)该体验?').waitFor();
      await confirm.getByRole('button', { name: '归档退役' }).click();
      await page.getByText('已归档退役「复购优惠页」· KV 投影已下线').waitFor();
      await preview.getByText('正品验真 · 感谢购买 2026 春季首发龙井').waitFor();

      // Archived, it renders for no scan: the code falls back to the page published before.
      await scanned(env, consumer, code.token);
      await consumer.getByText('正品验真 · 感谢购买 2026 春季首发龙井').waitFor();
      assert.equal(await consumer.getByText('E2E 专享内容').count(), 0);
      await consumer.getByText('已激活 · 非首次').waitFor();
    });

    await withPage(env, 'experience builder refused to a viewer', async ({ page }) => {
      await signInThroughPage(page, 'viewer');
      await page.goto('/experiences');
      await page.getByText('已发布 v1').waitFor();
      await page.getByRole('button', { name: '保存' }).click();
      await page.getByText(/^保存失败:quilora API 403/).waitFor();
    });
  });
}
