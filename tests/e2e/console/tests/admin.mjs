// An administrator invites a member, gives it a role and extra scopes; the
// member signs in and finds what it was granted usable and the rest refused
// by the server.
import assert from 'node:assert/strict';
import { readdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { test } from 'node:test';
import { apiRequest, signIn } from '../../support/platform.mjs';
import { seriousViolations, signInThroughPage, until, withPage } from '../lib/harness.mjs';

const EMAIL = 'e2e.member@example.com';
const PASSWORD = 'member-pass-2026';

/** The invitation letter platform-dev left in its outbox for `email`. */
async function letterFor(dataDir, email) {
  const outbox = join(dataDir, 'outbox');
  for (const name of await readdir(outbox)) {
    const letter = JSON.parse(await readFile(join(outbox, name), 'utf8'));
    if (letter.to === email) return letter;
  }
  return undefined;
}

async function openMembers(page) {
  await page.goto('/members');
  const rail = page.getByRole('navigation', { name: '企业管理导航' });
  await rail.getByRole('button', { name: '成员', exact: true }).click();
  await page.getByRole('heading', { name: '成员', exact: true }).waitFor();
  return rail;
}

/** Ticks a kit check box the way a keyboard user does (its input sits under its drawn box). */
async function tick(box) {
  await box.focus();
  await box.press('Space');
  await until('the box to be ticked', () => box.isChecked());
}

function memberRow(page) {
  return page.getByRole('grid', { name: '成员' }).getByRole('row').filter({ hasText: EMAIL });
}

export function register(env) {
  test('invite a member, give a role and extra scopes; the member may use exactly that', async () => {
    await withPage(env, 'admin invites a member', async ({ page }) => {
      await signInThroughPage(page, 'admin');
      await page.goto('/members');
      await page.getByRole('heading', { name: '概览', exact: true }).waitFor();
      await page.getByText('成员总数').waitFor();
      assert.deepEqual(await seriousViolations(page), [], 'overview');
      await openMembers(page);
      await page.getByRole('grid', { name: '成员' }).getByText('运营 · Operator').waitFor();
      assert.deepEqual(await seriousViolations(page), [], 'members');

      await page.getByRole('button', { name: '邀请成员' }).click();
      const dialog = page.getByRole('dialog');
      await dialog.getByLabel('邮箱').fill('not-an-address');
      await dialog.getByRole('button', { name: '发送邀请' }).click();
      await dialog.getByText('请输入有效的邮箱地址').waitFor();
      await dialog.getByLabel('邮箱').fill(EMAIL);
      await dialog.getByRole('button', { name: '发送邀请' }).click();
      await dialog.waitFor({ state: 'detached' });
      await memberRow(page).getByText('待激活').waitFor();
    });

    // The invitee follows the link of its letter and sets a password.
    const letter = await letterFor(env.platform.dataDir, EMAIL);
    assert.ok(letter?.token, 'an invitation letter in the outbox');
    const accepted = await fetch(`${env.platform.apiBase}/auth/invitations/accept`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ token: letter.token, password: PASSWORD }),
    });
    assert.equal(accepted.status, 200);

    await withPage(env, 'admin grants a role and extra scopes', async ({ page }) => {
      await signInThroughPage(page, 'admin');
      await openMembers(page);
      const row = memberRow(page);
      await row.getByText('正常').waitFor();
      await row.getByRole('button', { name: '行操作' }).click();
      await page.getByRole('menuitem', { name: '编辑角色' }).click();
      const roles = page.getByRole('dialog');
      await tick(roles.getByRole('checkbox', { name: /^成员/ }));
      await roles.getByRole('button', { name: '保存' }).click();
      await roles.waitFor({ state: 'detached' });
      await row.getByText('成员', { exact: true }).waitFor();

      await row.getByRole('button', { name: '行操作' }).click();
      await page.getByRole('menuitem', { name: '额外权限' }).click();
      const drawer = page.getByRole('dialog', { name: /的额外权限$/ });
      await drawer.getByText(/直接授予的权限只会在角色权限之上追加/).waitFor();
      const search = drawer.getByRole('searchbox', { name: '搜索权限' });
      await search.fill('launcher:quilora');
      await tick(drawer.getByRole('checkbox', { name: /launcher:quilora:read/ }));
      await search.fill('quilora:code:read');
      await tick(drawer.getByRole('checkbox', { name: /^quilora:code:read/ }));
      // The role's own scope is shown as coming from the role and cannot be changed.
      await search.fill('shared:team:read');
      const fromRole = drawer.getByRole('checkbox', { name: /shared:team:read/ });
      assert.ok(await fromRole.isChecked());
      assert.ok(await fromRole.isDisabled());
      assert.deepEqual(await seriousViolations(page), [], 'extra scopes drawer');
      await drawer.getByRole('button', { name: '保存额外权限' }).click();
      await drawer.getByText('额外权限已保存,成员重新登录后生效').waitFor();

      await drawer.getByRole('button', { name: '查看有效权限' }).click();
      const perms = page.getByRole('dialog', { name: /的有效权限$/ });
      await perms.getByText('launcher', { exact: true }).waitFor();
      await perms.getByText('额外授予').first().waitFor();
    });

    await withPage(env, 'the member uses what it was granted', async ({ page }) => {
      await signInThroughPage(page, EMAIL, { password: PASSWORD });
      // Granted through the extra scope: the code library loads.
      await page.goto('/code-library');
      await page.getByRole('grid', { name: '码库' }).getByRole('row').nth(1).waitFor();
      assert.equal(await page.getByText(/缺少权限/).count(), 0);
      // Granted through the role: the member list, but no role management.
      const rail = await openMembers(page);
      assert.equal(await rail.getByRole('button', { name: '角色', exact: true }).count(), 0);
      // Not granted: the server refuses the campaigns list.
      await page.goto('/campaigns');
      await page.getByText(/缺少权限: quilora:campaign:read/).first().waitFor();
    });
    const { access_token: token } = await signIn(env.platform.apiBase, { user: EMAIL, password: PASSWORD });
    await assert.rejects(apiRequest(env.platform.apiBase, token, '/quilora/campaigns'), /403/);
    await until('the code list to answer', async () => {
      await apiRequest(env.platform.apiBase, token, '/quilora/codes?limit=1');
      return true;
    });
  });
  test('a member asks for a role, the administrator approves, the member opens the page it needed', async () => {
    await withPage(env, 'member requests a role', async ({ page }) => {
      await signInThroughPage(page, EMAIL, { password: PASSWORD });
      await page.goto('/campaigns');
      await page.getByText(/缺少权限: quilora:campaign:read/).first().waitFor();
      await page.goto('/members');
      const rail = page.getByRole('navigation', { name: '企业管理导航' });
      await rail.getByRole('button', { name: '权限申请', exact: true }).click();
      await page.getByRole('heading', { name: '权限申请', exact: true }).waitFor();
      // A member without "shared:team:manage" has no approval queue.
      assert.equal(await page.getByRole('tab', { name: '审批队列' }).count(), 0);
      await page.getByRole('button', { name: '提交申请' }).first().waitFor();
      await page.getByRole('group', { name: '申请对象' }).getByRole('button', { name: '角色' }).click();
      await tick(page.getByRole('checkbox', { name: /^观察员/ }));
      await page.getByLabel('申请理由').fill('需要查看营销活动');
      assert.deepEqual(await seriousViolations(page), [], 'requests page');
      await page.getByRole('button', { name: '提交申请', exact: true }).last().click();
      await page.getByText('已提交 1 项申请,请等待审批').waitFor();
      await page.getByRole('tab', { name: '我的申请' }).click();
      await page.getByRole('grid', { name: '我的申请' }).getByText('待审批').waitFor();
    });

    await withPage(env, 'admin approves and tours the pages', async ({ page }) => {
      await signInThroughPage(page, 'admin');
      await page.goto('/members');
      const rail = page.getByRole('navigation', { name: '企业管理导航' });
      await rail.getByRole('button', { name: '权限申请', exact: true }).click();
      await page.getByRole('tab', { name: '审批队列' }).click();
      const queue = page.getByRole('grid', { name: '审批队列' });
      const row = queue.getByRole('row').filter({ hasText: '需要查看营销活动' });
      await row.getByRole('button', { name: '通过' }).click();
      const dialog = page.getByRole('dialog');
      await dialog.getByLabel('审批意见').fill('同意');
      await dialog.getByRole('button', { name: '通过' }).click();
      await dialog.waitFor({ state: 'detached' });
      await until('the request to leave the queue', async () => (await row.count()) === 0);

      // Each page of the team and data-permission groups opens and passes the accessibility check.
      for (const [item, check] of [
        ['角色', () => page.getByRole('grid', { name: '角色' }).getByText('企业管理员').waitFor()],
        ['部门', () => page.getByRole('button', { name: /^总部/ }).waitFor()],
        ['子管理员', () => page.getByRole('heading', { name: '子管理员', exact: true }).waitFor()],
        ['店铺授权', () => page.getByText('天猫旗舰店').first().waitFor()],
        ['权限查询', () => page.getByRole('table', { name: '按模块' }).getByText('quilora', { exact: true }).waitFor()],
      ]) {
        await rail.getByRole('button', { name: item, exact: true }).click();
        await check();
        assert.deepEqual(await seriousViolations(page), [], item);
      }
    });

    await withPage(env, 'the member opens what it asked for', async ({ page }) => {
      await signInThroughPage(page, EMAIL, { password: PASSWORD });
      await page.goto('/campaigns');
      await page.getByRole('grid', { name: '营销活动列表' }).getByRole('row', { name: /双11 满减券/ }).waitFor();
      assert.equal(await page.getByText(/缺少权限/).count(), 0);
    });
  });
}
