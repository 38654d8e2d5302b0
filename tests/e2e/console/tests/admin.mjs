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
}
