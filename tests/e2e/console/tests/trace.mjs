// The trace centre: record nodes for a fresh code and read its chain back,
// look a SKU's factory facts up, and a viewer refused when recording.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { apiRequest, signIn } from '../../support/platform.mjs';
import { DEMO_PASSWORD } from '../lib/accounts.mjs';
import { seriousViolations, signInThroughPage, withPage } from '../lib/harness.mjs';

export function register(env) {
  test('record trace nodes, read the chain and a SKU record; a viewer may not record', async () => {
    const api = env.platform.apiBase;
    const operator = (await signIn(api, { user: 'operator', password: DEMO_PASSWORD })).access_token;
    const batch = await apiRequest(api, operator, '/quilora/codes/batch', {
      method: 'POST',
      body: { segmentPrefix: 'TR', count: 1, resolutionType: 'item', ref: 'E2E-TRACE' },
    });
    const token = batch.tokens[0];

    await withPage(env, 'trace chain', async ({ page }) => {
      await signInThroughPage(page, 'operator');
      await page.goto('/trace');
      await page.getByRole('heading', { name: '溯源中心', exact: true }).waitFor();
      await page.getByText('查任意 token 的生产链').waitFor();
      const record = page.getByRole('button', { name: '录入' });
      await page.getByLabel('备注(可选)').fill('只有备注');
      assert.ok(await record.isDisabled(), 'recording needs a token');

      // Recorded before any lookup: the chain of that token appears.
      await page.getByLabel('token', { exact: true }).fill(`  ${token}  `);
      await page.getByLabel('备注(可选)').fill('茶园 A 区');
      await record.click();
      await page.getByText('已录入原料节点').waitFor();
      const chain = page.getByRole('list', { name: '溯源节点' });
      await chain.getByText('茶园 A 区').waitFor();
      assert.equal(await page.getByLabel('备注(可选)').inputValue(), '');

      await page.getByRole('button', { name: /阶段/ }).click();
      await page.getByRole('option', { name: '质检(qc)' }).click();
      await record.click();
      await page.getByText('已录入质检节点').waitFor();
      await page.getByText('节点(2)').waitFor();
      assert.deepEqual(await chain.getByRole('listitem').allInnerTexts().then((t) => t.map((x) => x.split('\n')[1])), [
        '原料',
        '质检',
      ]);
      const stored = await apiRequest(api, operator, `/quilora/trace/tokens/${token}`);
      assert.deepEqual(stored.map((n) => [n.stage, n.data]), [
        ['raw_material', { note: '茶园 A 区' }],
        ['qc', {}],
      ]);

      // An unknown token fails into the alert and leaves the chain shown.
      await page.getByLabel('token', { exact: true }).fill('NOSUCHTOKEN000');
      await page.getByRole('button', { name: '查链' }).click();
      await page.getByText(/quilora API 404/).waitFor();
      await page.getByText('节点(2)').waitFor();

      await page.getByLabel('skuId').fill('SKU-TEA-002');
      await page.getByRole('button', { name: '查询' }).click();
      const facts = page.getByRole('grid', { name: 'SKU 静态溯源资料' });
      await facts.getByText('产地').waitFor();
      const rows = await facts.getByRole('row').allInnerTexts();
      assert.deepEqual(rows.slice(1).map((r) => r.replace(/\s+/g, ' ').trim()), [
        '产地 CN',
        '材质 明前龙井',
        '批次 T2026-04',
        '批号 —',
        'grade 特级',
      ]);
      assert.deepEqual(await seriousViolations(page), [], 'trace page');
    });

    await withPage(env, 'trace refused to a viewer', async ({ page }) => {
      await signInThroughPage(page, 'viewer');
      await page.goto('/trace');
      await page.getByLabel('token', { exact: true }).fill(token);
      await page.getByRole('button', { name: '录入' }).click();
      await page.getByText(/quilora API 403/).waitFor();
      await page.getByRole('button', { name: '查链' }).click();
      await page.getByText('节点(2)').waitFor();
    });
  });
}
