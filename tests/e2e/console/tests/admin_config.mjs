// Enterprise administration end to end against platform-dev: quiet hours
// holding a notification, cloud credentials with an account check, and the
// audit log exported with this test's writes and none of their secrets.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { test } from 'node:test';
import { apiRequest, createNotification, signIn } from '../../support/platform.mjs';
import { DEMO_PASSWORD } from '../lib/accounts.mjs';
import { seriousViolations, signInThroughPage, until, withPage } from '../lib/harness.mjs';

const SECRET = 'e2e-secret-abcdefghijklmnopqrstuvwxyz01';

function hhmm(date) {
  return `${String(date.getHours()).padStart(2, '0')}:${String(date.getMinutes()).padStart(2, '0')}`;
}

async function openAdminPage(page, label) {
  await page.goto('/members');
  const rail = page.getByRole('navigation', { name: '企业管理导航' });
  await rail.getByRole('button', { name: label, exact: true }).click();
}

export function register(env) {
  test('quiet hours set on the preferences page hold a notification back', () =>
    withPage(env, 'quiet hours', async ({ page }) => {
      const { access_token: operator } = await signIn(env.platform.apiBase, {
        user: 'operator',
        password: DEMO_PASSWORD,
      });
      await apiRequest(env.platform.apiBase, operator, '/integrations/settings/wecom', {
        method: 'PUT',
        body: { corpId: 'corp-e2e', agentId: '1000002', secret: 'wecom-e2e-secret' },
      });
      await signInThroughPage(page, 'operator');
      await openAdminPage(page, '通知');
      await page.getByRole('heading', { name: '通知偏好', exact: true }).waitFor();
      const now = new Date();
      // A wrong time is refused before anything is sent.
      await page.getByLabel('开始').fill('25:00');
      await page.getByText('请输入 00:00 到 23:59 之间的时间(时:分)').waitFor();
      await page.getByLabel('开始').fill(hhmm(new Date(now.getTime() - 10 * 60_000)));
      await page.getByLabel('结束').fill(hhmm(new Date(now.getTime() + 60 * 60_000)));
      assert.deepEqual(await seriousViolations(page), [], 'notification preferences page');
      await page.getByRole('button', { name: '保存 · 1' }).click();
      await page.getByText('保存 ✓').waitFor();

      const { access_token: admin } = await signIn(env.platform.apiBase, { user: 'admin', password: DEMO_PASSWORD });
      const before = env.relay.received.length;
      const held = await createNotification(env.platform.apiBase, admin, {
        username: 'operator',
        title: '免打扰中的健康提醒',
        body: 'e2e',
        type: 'health.score_drop',
      });
      assert.equal(held.delivery.im, 'held');
      assert.equal(held.delivery.inapp, 'quiet');
      const outbox = await apiRequest(env.platform.apiBase, operator, '/notifications/outbox');
      assert.equal(outbox[0].title, '免打扰中的健康提醒');
      assert.equal(outbox[0].state, 'held');
      // A critical one still goes out.
      const critical = await createNotification(env.platform.apiBase, admin, {
        username: 'operator',
        title: '异常登录',
        body: 'e2e',
        type: 'shield.login_anomaly',
      });
      assert.equal(critical.delivery.im, 'sent');
      await until('the relay to get only the critical one', () => env.relay.received.length === before + 1);
      assert.ok(env.relay.received.at(-1).body.includes('异常登录'));
    }));

  test('cloud credentials are added and verified, and an account using them is checked', () =>
    withPage(env, 'cloud credentials and accounts', async ({ page }) => {
      await signInThroughPage(page, 'operator');
      await openAdminPage(page, '云凭证');
      await page.getByRole('heading', { name: '云凭证', exact: true }).waitFor();
      await page.getByRole('button', { name: '新建凭证' }).click();
      const drawer = page.getByRole('dialog');
      // Refused before any request: the keys are missing.
      await drawer.getByLabel('凭证名称').fill('端到端阿里云');
      await drawer.getByRole('button', { name: '创建' }).click();
      await drawer.getByText('请填写 AccessKey ID 与 Secret').waitFor();
      await drawer.getByLabel('AccessKey ID').fill('LTAI5tE2eTestKey0001');
      await drawer.getByLabel('AccessKey Secret').fill(SECRET);
      await drawer.getByRole('button', { name: '创建' }).click();
      const table = page.getByRole('grid', { name: '云凭证' });
      await table.getByText('端到端阿里云').waitFor();
      await table.getByText('LTAI****0001').waitFor();
      assert.deepEqual(await seriousViolations(page), [], 'cloud credentials page');

      const row = table.getByRole('row', { name: /端到端阿里云/ });
      await row.getByRole('button', { name: '行操作' }).click();
      await page.getByRole('menuitem', { name: '校验' }).click();
      const verify = page.getByRole('dialog');
      await verify.getByRole('button', { name: '开始校验' }).click();
      await verify.getByText(/凭证格式有效/).waitFor();
      await verify.getByRole('button', { name: '关闭' }).click();
      await row.getByText('有效').waitFor();

      await page.getByRole('navigation', { name: '企业管理导航' }).getByRole('button', { name: '云账号', exact: true }).click();
      await page.getByRole('heading', { name: '云账号', exact: true }).waitFor();
      await page.getByRole('button', { name: '新建账号' }).click();
      const accountDrawer = page.getByRole('dialog');
      await accountDrawer.getByLabel('账号名称').fill('端到端生产账号');
      await accountDrawer.getByLabel('月度预算').fill('-1');
      await accountDrawer.getByRole('button', { name: '创建' }).click();
      await accountDrawer.getByText('预算须为不小于 0 的数字').waitFor();
      await accountDrawer.getByLabel('月度预算').fill('3000');
      await accountDrawer.getByRole('button', { name: /云凭证/ }).click();
      await page.getByRole('option', { name: /端到端阿里云/ }).click();
      await accountDrawer.getByRole('button', { name: '创建' }).click();
      const accounts = page.getByRole('grid', { name: '云账号' });
      const accountRow = accounts.getByRole('row', { name: /端到端生产账号/ });
      await accountRow.waitFor();
      await accountRow.getByRole('button', { name: '行操作' }).click();
      await page.getByRole('menuitem', { name: '检查' }).click();
      await accountRow.getByText('正常').waitFor();
      await accountRow.getByText(/CNY/).first().waitFor();
      assert.deepEqual(await seriousViolations(page), [], 'cloud accounts page');
    }));

  test('the audit log exports the writes of this run as CSV without their secrets', () =>
    withPage(env, 'audit export', async ({ page }) => {
      await signInThroughPage(page, 'operator');
      await openAdminPage(page, '审计日志');
      await page.getByRole('heading', { name: '审计日志', exact: true }).waitFor();
      const table = page.getByRole('grid', { name: '审计日志' });
      await table.getByText('cloud-credential.create').first().waitFor();
      assert.deepEqual(await seriousViolations(page), [], 'audit log page');
      const download = page.waitForEvent('download');
      await page.getByRole('button', { name: '导出' }).click();
      await page.getByRole('menuitem', { name: '导出为 CSV' }).click();
      const file = await download;
      assert.match(file.suggestedFilename(), /^audit-logs-.*\.csv$/);
      const text = await readFile(await file.path(), 'utf8');
      for (const action of ['cloud-credential.create', 'cloud-credential.verify', 'cloud-account.create', 'cloud-account.check', 'integration.save'])
        assert.ok(text.includes(action), `${action} in the export`);
      assert.ok(!text.includes(SECRET), 'no credential secret in the export');
      assert.ok(!text.includes('wecom-e2e-secret'), 'no integration secret in the export');
      await page.getByText('已导出 CSV 文件').waitFor();

      // The viewer reads the log but is offered no export.
      const viewer = await page.context().newPage();
      await signInThroughPage(viewer, 'viewer');
      await openAdminPage(viewer, '审计日志');
      await viewer.getByRole('heading', { name: '审计日志', exact: true }).waitFor();
      await viewer.getByRole('grid', { name: '审计日志' }).waitFor();
      assert.equal(await viewer.getByRole('button', { name: '导出' }).count(), 0);
    }));
}
