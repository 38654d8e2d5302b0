// An operator opts a consumer out on their behalf, finds the identifier in
// the suppression list, copies the self-service snippets' address and lifts
// the suppression again with a reason.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { apiRequest, signIn } from '../../support/platform.mjs';
import { DEMO_PASSWORD } from '../lib/accounts.mjs';
import { seriousViolations, signInThroughPage, until, withPage } from '../lib/harness.mjs';

export function register(env) {
  test('opt a consumer out, find the identifier and lift it with a reason', async () => {
    await withPage(env, 'compliance opt-out and lift', async ({ page }) => {
      await signInThroughPage(page, 'operator');
      await page.goto('/compliance');
      await page.getByRole('heading', { name: '退订 / 合规', exact: true }).waitFor();
      const listCard = page.getByRole('region', { name: /^抑制名单/ });
      const table = page.getByRole('grid', { name: '抑制名单' });
      await table.getByText('li.na@example.com', { exact: true }).waitFor();
      const countOf = async () => Number(/\((\d+)\)/.exec(await listCard.getByRole('heading').first().innerText())?.[1]);
      const before = await countOf();
      assert.ok(before >= 10, `demo entries: ${before}`);
      // Header and eight rows on the first page.
      assert.equal(await table.getByRole('row').count(), 9);
      await page.getByRole('button', { name: '第 2 页' }).waitFor();

      const snippet = page.getByRole('region', { name: '嵌入退订表单(iframe)' });
      assert.ok(
        (await snippet.innerText()).includes(`${env.platform.apiBase}/quilora/opt-out?pk=<publishable_key>`),
      );
      assert.deepEqual(await seriousViolations(page), [], 'compliance page');

      const add = page.getByRole('button', { name: '加入抑制名单' });
      await page.getByRole('textbox', { name: '原因(可选)' }).fill('端到端来电退订');
      assert.ok(await add.isDisabled());
      await page.getByRole('textbox', { name: '邮箱', exact: true }).fill('  E2E.Person@Example.com ');
      await add.click();
      await page.getByText('已退订 1 个标识(此后回灌/触达将跳过)').waitFor();
      await until('the list to hold the new entry', async () => (await countOf()) === before + 1);
      assert.equal(await page.getByRole('textbox', { name: '邮箱', exact: true }).inputValue(), '');

      const search = page.getByRole('searchbox', { name: '搜索抑制名单标识' });
      await search.fill('E2E.PERSON');
      await table.getByText('e2e.person@example.com', { exact: true }).waitFor();
      assert.equal(await table.getByRole('row').count(), 2);

      await table.getByRole('button', { name: '行操作' }).click();
      await page.getByRole('menuitem', { name: '解除抑制' }).click();
      const dialog = page.getByRole('dialog');
      await dialog.getByText(/将把 e2e\.person@example\.com 移出抑制名单/).waitFor();
      const confirm = dialog.getByRole('button', { name: '解除抑制' });
      assert.ok(await confirm.isDisabled());
      await dialog.getByLabel(/解除原因/).fill('消费者重新同意');
      await confirm.click();
      await page.getByText('已解除抑制 e2e.person@example.com(此后回灌/触达会重新包含该标识)').waitFor();
      await page.getByText('无匹配标识').waitFor();
      await until('the list to lose the entry', async () => (await countOf()) === before);

      // The reason went to the backend's compliance trail.
      const { access_token: token } = await signIn(env.platform.apiBase, {
        user: 'operator',
        password: DEMO_PASSWORD,
      });
      const trail = await apiRequest(env.platform.apiBase, token, '/quilora/suppression/trail');
      assert.equal(trail[0].action, 'lift');
      assert.equal(trail[0].identifierValue, 'e2e.person@example.com');
      assert.equal(trail[0].reason, '消费者重新同意');
    });
  });
}
