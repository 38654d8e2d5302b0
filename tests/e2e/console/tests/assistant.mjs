// The assistant page against the real gateway: the handshake the gateway
// accepts (and the ones it refuses), agents and models, one message whose
// scripted answer streams in and stays in the gateway's history, a model
// failure, and the platform's approval queue.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { handshake } from '../../../../tools/openclaw/gateway.mjs';
import { seriousViolations, signInThroughPage, until, withPage } from '../lib/harness.mjs';

const ANSWER = '您好，我是本地脚本模型（platform-dev）。您说的是：「你好」';
// The first turn after the gateway started takes up to half a minute, more on a loaded machine.
const FIRST_TURN_MS = 150_000;

async function refusal(wsUrl, token, origin) {
  try {
    await handshake(wsUrl, token, { origin });
  } catch (e) {
    return { code: e.closeCode, error: e.message };
  }
  return { code: null, error: 'accepted' };
}

export function register(env) {
  test('the gateway refuses a wrong token and a foreign origin, closing with 1008', async () => {
    const wrong = await refusal(env.gateway.wsUrl, 'not-the-token', env.consoleUrl);
    assert.equal(wrong.code, 1008, JSON.stringify(wrong));
    assert.match(wrong.error ?? '', /token/i);
    const foreign = await refusal(env.gateway.wsUrl, env.gateway.token, 'https://elsewhere.example');
    assert.equal(foreign.code, 1008, JSON.stringify(foreign));
    assert.match(foreign.error ?? '', /origin/i);
  });

  test('connect, see agents and models, and get the scripted answer streamed', async () => {
    await withPage(env, 'assistant chat', async ({ page }) => {
      await signInThroughPage(page, 'operator');
      await page.goto('/agent');
      await page.getByRole('tab', { name: 'AI 对话', selected: true }).waitFor();
      // The signed-in user's token goes out as `jwt`; this gateway refuses it
      // and the client connects again without it.
      await page.getByRole('status', { name: '网关连接' }).getByText('已连接').waitFor({ timeout: 60_000 });
      await page.getByRole('button', { name: /Agent/ }).getByText('main').waitFor();
      await page.getByRole('list', { name: '可用模型' }).getByText('Orvane scripted model').waitFor();
      assert.deepEqual(await seriousViolations(page), [], 'assistant chat');

      // Watch the reply grow: each delta carries the text so far.
      await page.evaluate(() => {
        const seen = new Set();
        window.__replyTexts = seen;
        new MutationObserver(() => {
          for (const el of document.querySelectorAll('[data-role="assistant"]')) seen.add(el.textContent);
        }).observe(document.body, { subtree: true, childList: true, characterData: true });
      });
      await page.getByRole('textbox', { name: '消息' }).fill('你好');
      await page.getByRole('button', { name: '发送' }).click();
      const log = page.getByRole('log', { name: '对话消息' });
      await log.getByText('你好', { exact: true }).waitFor();
      await log.getByText(ANSWER, { exact: true }).waitFor({ timeout: FIRST_TURN_MS });
      // Each reply shows its header, "正在生成…" while it streams and a caret.
      const texts = (await page.evaluate(() => [...window.__replyTexts])).map((t) =>
        (t ?? '').replace(/^Assistant(正在生成…)?/, '').replace(/▍$/, ''),
      );
      const partial = texts.filter((t) => t && t !== ANSWER && ANSWER.startsWith(t));
      assert.ok(partial.length >= 1, `the answer came in pieces: ${JSON.stringify(texts)}`);

      // The conversation is the gateway's: a reload shows it from its history.
      await page.reload();
      await page.getByRole('status', { name: '网关连接' }).getByText('已连接').waitFor({ timeout: 60_000 });
      await page.getByRole('log', { name: '对话消息' }).getByText(ANSWER, { exact: true }).waitFor();
    });
  });

  test('regenerate, edit and resend, search and export the conversation', async () => {
    await withPage(env, 'assistant actions', async ({ page }) => {
      await signInThroughPage(page, 'operator');
      await page.goto('/agent');
      await page.getByRole('status', { name: '网关连接' }).getByText('已连接').waitFor({ timeout: 60_000 });
      const log = page.getByRole('log', { name: '对话消息' });
      // The conversation of the first case, from the gateway's history.
      await log.getByText(ANSWER, { exact: true }).first().waitFor();
      await log.getByRole('button', { name: '重新生成' }).last().click();
      // The same scripted answer again, right after the first: folded into one with its count.
      await log.getByText('×2').waitFor({ timeout: FIRST_TURN_MS });

      await log.getByRole('button', { name: '编辑后重发' }).first().click();
      const edit = page.getByRole('textbox', { name: '编辑消息' });
      await edit.fill('再见');
      await page.getByRole('button', { name: '保存并重发' }).click();
      const bye = '您好，我是本地脚本模型（platform-dev）。您说的是：「再见」';
      await log.getByText(bye, { exact: true }).waitFor({ timeout: FIRST_TURN_MS });

      await page.getByRole('button', { name: '搜索', exact: true }).click();
      const search = page.getByRole('textbox', { name: '搜索消息' });
      await search.fill('再见');
      await until('only matching messages', async () => (await log.getByText(ANSWER, { exact: true }).count()) === 0);
      await log.getByText(bye, { exact: true }).waitFor();
      await search.fill('没有这句话');
      await log.getByText('搜索 "没有这句话" 无结果').waitFor();
      await page.getByRole('button', { name: '关闭搜索' }).click();
      await log.getByText(ANSWER, { exact: true }).first().waitFor();

      const [download] = await Promise.all([
        page.waitForEvent('download'),
        page.getByRole('button', { name: '导出 Markdown' }).click(),
      ]);
      assert.match(download.suggestedFilename(), /^openclaw-agent.main.main\.md$/);
      const { readFile } = await import('node:fs/promises');
      const md = await readFile(await download.path(), 'utf8');
      assert.ok(md.startsWith('# OpenClaw 会话 '), md.slice(0, 80));
      assert.ok(md.includes('## 🧑 用户\n\n再见'), md);
      assert.ok(md.includes(`## 🤖 助手\n\n${bye}`), md);
    });
  });

  test('stop a reply while it streams; a tool call shows as a card', async () => {
    await withPage(env, 'assistant abort and tools', async ({ page }) => {
      await signInThroughPage(page, 'operator');
      await page.goto('/agent');
      await page.getByRole('status', { name: '网关连接' }).getByText('已连接').waitFor({ timeout: 60_000 });
      const log = page.getByRole('log', { name: '对话消息' });
      const box = page.getByRole('textbox', { name: '消息' });
      await box.fill('慢慢说 #slow');
      await page.getByRole('button', { name: '发送' }).click();
      await log.getByText('正在生成…').waitFor({ timeout: FIRST_TURN_MS });
      await page.getByRole('button', { name: '中止' }).click();
      await log.getByText('已中止').waitFor({ timeout: 30_000 });
      await page.getByRole('button', { name: '发送' }).waitFor();
      // The gateway ends a stopped run with a lifecycle error; the user asked for it, so no error line.
      await page.waitForTimeout(1000);
      assert.equal(await log.locator('[data-role="error"]').count(), 0);

      await box.fill('查一下目录 #tool');
      await page.getByRole('button', { name: '发送' }).click();
      await log.locator('[data-role="tools"]').getByText('ls').first().waitFor({ timeout: FIRST_TURN_MS });
      await log.getByText('工具已返回结果，以上是查询到的信息。').waitFor({ timeout: FIRST_TURN_MS });
    });
  });

  test('a failing model shows an error line, not an answer', async () => {
    await withPage(env, 'assistant model failure', async ({ page }) => {
      await signInThroughPage(page, 'operator');
      await page.goto('/agent');
      await page.getByRole('status', { name: '网关连接' }).getByText('已连接').waitFor({ timeout: 60_000 });
      await page.getByRole('textbox', { name: '消息' }).fill('请 #error');
      await page.getByRole('button', { name: '发送' }).click();
      const log = page.getByRole('log', { name: '对话消息' });
      await log.locator('[data-role="error"]').first().waitFor({ timeout: FIRST_TURN_MS });
    });
  });

  test('the approval queue: approve one write, reject another with a reason', async () => {
    await withPage(env, 'assistant approvals', async ({ page }) => {
      await signInThroughPage(page, 'operator');
      await page.goto('/agent');
      await page.getByRole('tab', { name: '审批队列' }).click();
      const table = page.getByRole('grid', { name: 'AI 写操作审批队列' });
      await table.getByText('将发码 500 个(号段 A1)').waitFor();
      await page.getByRole('list', { name: 'AI 助手已注册工具目录' }).getByText('quilora_issue_codes').waitFor();
      assert.deepEqual(await seriousViolations(page), [], 'approval queue');
      const rows = async () => table.getByRole('button', { name: '批准并执行' }).count();
      const before = await rows();

      const issue = table.getByRole('row').filter({ hasText: '将发码 500 个' });
      await issue.getByRole('button', { name: '批准并执行' }).click();
      await page.getByRole('dialog').getByRole('button', { name: '批准执行' }).click();
      await page.getByText('已批准并执行:将发码 500 个(号段 A1)').waitFor();
      await until('the row to leave the queue', async () => (await rows()) === before - 1);

      const bind = table.getByRole('row').filter({ hasText: '将把码' });
      await bind.getByRole('button', { name: '驳回' }).click();
      const dialog = page.getByRole('dialog');
      const confirm = dialog.getByRole('button', { name: '确认驳回' });
      assert.ok(await confirm.isDisabled(), 'a rejection needs a reason');
      await dialog.getByLabel(/驳回原因/).fill('SKU 不对');
      await confirm.click();
      await page.getByText('已驳回该写操作').waitFor();

      await page.getByRole('button', { name: '已驳回', exact: true }).click();
      await table.getByText('将把码 Q7RX2M9KD4TB8C 绑定到 SKU-TEA-250').waitFor();
      await page.getByRole('button', { name: '已通过', exact: true }).click();
      await table.getByText('将发码 500 个(号段 A1)').waitFor();
    });
  });
}
