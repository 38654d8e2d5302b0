// The developer portal: issue an API key, use it and see it refused after
// revocation; register a webhook on a loopback receiver, watch a delivery
// fail and retry it; a bad URL refused; a viewer refused the whole area.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { test } from 'node:test';
import { apiRequest, signIn } from '../../support/platform.mjs';
import { DEMO_PASSWORD } from '../lib/accounts.mjs';
import { seriousViolations, signInThroughPage, until, withPage } from '../lib/harness.mjs';

// Answers every POST with the status of the moment and counts them.
async function startReceiver() {
  const receiver = { status: 500, received: [] };
  const server = createServer((req, res) => {
    let body = '';
    req.on('data', (c) => (body += c));
    req.on('end', () => {
      receiver.received.push({ headers: req.headers, body });
      res.writeHead(receiver.status, { 'content-type': 'text/plain' }).end('ok');
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  receiver.url = `http://127.0.0.1:${server.address().port}/hook`;
  receiver.close = () => new Promise((resolve) => server.close(resolve));
  return receiver;
}

async function rowAction(page, table, rowText, action) {
  await table.getByRole('row').filter({ hasText: rowText }).getByRole('button', { name: '行操作' }).click();
  await page.getByRole('menuitem', { name: action }).click();
}

export function register(env) {
  test('issue, use and revoke an API key; a webhook delivery fails and is retried', async () => {
    const api = env.platform.apiBase;
    const operator = (await signIn(api, { user: 'operator', password: DEMO_PASSWORD })).access_token;
    const receiver = await startReceiver();
    try {
      await withPage(env, 'devportal keys and webhooks', async ({ page }) => {
        await signInThroughPage(page, 'operator');
        await page.goto('/devportal');
        await page.getByRole('heading', { name: '开放平台 / 插件', exact: true }).waitFor();
        const keys = page.getByRole('grid', { name: 'API Key 列表' });
        await keys.getByText('ERP 同步').waitFor();
        // The demo key has used 820 of 1000 today: amber.
        assert.equal(
          await page.getByRole('progressbar', { name: '今日用量 820/1000' }).getAttribute('data-tone'),
          'warning',
        );
        assert.deepEqual(await seriousViolations(page), [], 'developer portal');

        await page.getByRole('textbox', { name: '标签', exact: true }).fill('E2E 集成');
        await page.getByRole('button', { name: '签发', exact: true }).click();
        const dialog = page.getByRole('dialog', { name: 'API Key 已签发' });
        const key = (await dialog.getByTestId('secret-value').innerText()).trim();
        assert.match(key, /^qk_live_/);
        assert.deepEqual(await seriousViolations(page), [], 'secret dialog');
        await dialog.getByRole('button', { name: '我已复制并保存' }).click();
        await keys.getByText('E2E 集成').waitFor();
        assert.equal((await apiRequest(api, key, '/quilora/codes?limit=1')).length, 1);

        await rowAction(page, keys, 'E2E 集成', '吊销');
        const confirm = page.getByRole('dialog');
        await confirm.getByText(/吊销后用它发起的 S2S 调用会立即失败/).waitFor();
        await confirm.getByRole('button', { name: '吊销' }).click();
        await page.getByText('API Key 已吊销').waitFor();
        await assert.rejects(apiRequest(api, key, '/quilora/codes?limit=1'), /401/);

        // A URL that is not http(s) is refused and nothing is registered.
        const url = page.getByRole('textbox', { name: '回调 URL' });
        await url.fill('ftp://files.example/hook');
        await page.getByRole('button', { name: '注册' }).click();
        await page.getByText(/quilora API 400/).waitFor();

        await url.fill(`  ${receiver.url}  `);
        const events = page.getByRole('group', { name: /订阅事件/ });
        await events.getByRole('button', { name: 'code.voided' }).click();
        await page.getByRole('button', { name: '注册' }).click();
        const signing = page.getByRole('dialog', { name: 'Webhook 签名密钥' });
        assert.match(await signing.getByTestId('secret-value').innerText(), /^whsec_/);
        await signing.getByRole('button', { name: '我已复制并保存' }).click();
        await page.getByText('Webhook 已注册').waitFor();
        const hooks = page.getByRole('grid', { name: 'Webhook 列表' });
        await hooks.getByText(receiver.url).waitFor();

        const [code] = await apiRequest(api, operator, '/quilora/codes?status=assigned&limit=1');
        await apiRequest(api, operator, `/quilora/codes/${code.token}/void`, { method: 'POST', body: {} });
        await until('three failed attempts', () => receiver.received.length >= 3, 60_000);
        assert.equal(receiver.received[0].headers['x-quilora-event'], 'code.voided');

        await rowAction(page, hooks, receiver.url, '投递记录');
        const log = page.getByRole('grid', { name: 'webhook 投递记录' });
        const refresh = page.getByRole('button', { name: '刷新' });
        await until('the failed delivery in the log', async () => {
          await refresh.click();
          return (await log.getByText('failed').count()) === 1;
        });
        await log.getByText('第 3 次').waitFor();
        receiver.status = 200;
        await rowAction(page, log, 'code.voided', '重投');
        await until('the retried delivery to arrive', () => receiver.received.length >= 4);
        await until('the delivery shown as delivered', async () => {
          await refresh.click();
          return (await log.getByText('delivered').count()) === 1;
        });
        await log.getByText('第 4 次').waitFor();
        assert.deepEqual(await seriousViolations(page), [], 'delivery log');
      });
    } finally {
      await receiver.close();
    }

    await withPage(env, 'devportal refused to a viewer', async ({ page }) => {
      await signInThroughPage(page, 'viewer');
      await page.goto('/devportal');
      await page.getByRole('heading', { name: '开放平台 / 插件', exact: true }).waitFor();
      assert.ok((await page.getByText(/quilora API 403/).count()) >= 1);
      assert.equal(await page.getByRole('button', { name: '重试' }).count(), 3);
    });
  });
}
