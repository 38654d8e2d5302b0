// The layout shell as a user meets it: rail, pop-overs, breadcrumbs, theme,
// avatar and the update notice.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { pathOf, seriousViolations, signInThroughPage, until, waitForPath, withPage } from '../lib/harness.mjs';
import { avatarButton, openUserMenu } from '../lib/shell.mjs';

const rail = (page) => page.getByRole('navigation', { name: '主导航' });
const crumbs = (page) => page.getByRole('navigation', { name: '面包屑' });
const crumbText = async (page) => (await crumbs(page).innerText()).replace(/\s+/g, '');

export function register(env) {
  test('the rail opens a group pop-over on hover, closes it on leaving, and its items navigate', () =>
    withPage(env, 'rail pop-over', async ({ page }) => {
      await signInThroughPage(page, 'operator');
      const code = rail(page).getByRole('button', { name: '赋码' });
      await code.hover();
      const popover = page.getByRole('navigation', { name: '赋码' });
      await popover.waitFor();
      assert.deepEqual(await popover.getByRole('link').allInnerTexts(), [
        '发码',
        '码库',
        '绑定工作台',
        '序列化与包装',
        '溯源中心',
        '防伪稽查',
      ]);
      await popover.getByRole('link', { name: '码库' }).click();
      await waitForPath(page, '/code-library');
      await until('code group current', async () => (await code.getAttribute('aria-current')) === 'page');

      await page.mouse.move(700, 400);
      await popover.waitFor({ state: 'detached' });

      // The bottom group opens upwards from the foot of the rail.
      await rail(page).getByRole('button', { name: '设置' }).hover();
      const settings = page.getByRole('navigation', { name: '设置' });
      await settings.waitFor();
      const box = await settings.boundingBox();
      const viewport = page.viewportSize();
      assert.ok(box && viewport && box.y + box.height <= viewport.height - 7, `pop-over at ${JSON.stringify(box)}`);
      await page.keyboard.press('Escape');
      await settings.waitFor({ state: 'detached' });

      await rail(page).getByRole('button', { name: '回到主页' }).click();
      await waitForPath(page, '/dashboard');
    }));

  test('breadcrumbs follow the page, and a code detail falls back to the first group', () =>
    withPage(env, 'breadcrumbs', async ({ page }) => {
      await signInThroughPage(page, 'operator');
      await until('dashboard crumbs', async () => (await crumbText(page)) === '总览/运营总览');
      await page.goto('/serialization');
      await until('serialization crumbs', async () => (await crumbText(page)) === '赋码/序列化与包装');
      await crumbs(page).getByRole('link', { name: '赋码' }).click();
      await waitForPath(page, '/issue');
      await page.goto(`/codes/${encodeURIComponent('AB/CD?EF')}`);
      await until('code detail crumbs', async () => (await crumbText(page)) === '总览');
      await until('no current group', async () => (await rail(page).locator('[aria-current="page"]').count()) === 0);
    }));

  test('the theme choice survives a reload', () =>
    withPage(env, 'theme reload', async ({ page }) => {
      await signInThroughPage(page, 'operator');
      const switcher = page.getByRole('radiogroup', { name: '主题' });
      await switcher.getByRole('radio', { name: '深色' }).click();
      await until('dark class', async () => page.evaluate(() => document.documentElement.classList.contains('dark')));
      await page.reload();
      await switcher.waitFor();
      assert.equal(await switcher.getByRole('radio', { name: '深色' }).getAttribute('aria-checked'), 'true');
      assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), true);
      const canvas = await page.evaluate(() =>
        getComputedStyle(document.documentElement).getPropertyValue('--color-background').trim(),
      );
      assert.equal(canvas, '#14181D');
      await switcher.getByRole('radio', { name: '浅色' }).click();
      await until('light class', async () => page.evaluate(() => document.documentElement.classList.contains('light')));
    }));

  test('a preset avatar shows in the menu, and an upload over 2 MB is refused', () =>
    withPage(env, 'avatar', async ({ page }) => {
      await signInThroughPage(page, 'operator');
      let menu = await openUserMenu(page);
      await menu.getByRole('menuitem', { name: '更换头像' }).click();
      const dialog = page.getByRole('dialog', { name: '更换头像' });
      await dialog.waitFor();
      const save = dialog.getByRole('button', { name: '保存' });
      assert.equal(await save.isDisabled(), true);
      await dialog.getByRole('button', { name: '人物 Mia' }).click();
      await save.click();
      await dialog.waitFor({ state: 'detached' });
      const picture = avatarButton(page).locator('img');
      await until('preset picture', async () => /seed=Mia/.test((await picture.getAttribute('src')) ?? ''));

      // after a reload the picture comes from the server
      await page.reload();
      await until('preset picture after reload', async () => /seed=Mia/.test((await picture.getAttribute('src')) ?? ''));

      menu = await openUserMenu(page);
      await menu.getByRole('menuitem', { name: '更换头像' }).click();
      await dialog.waitFor();
      await dialog.getByRole('tab', { name: '上传图片' }).click();
      const input = dialog.getByTestId('avatar-file-input');
      const png = (size) => {
        const bytes = Buffer.alloc(size);
        Buffer.from('89504e470d0a1a0a', 'hex').copy(bytes);
        return { name: 'big.png', mimeType: 'image/png', buffer: bytes };
      };
      await input.setInputFiles(png(2 * 1024 * 1024 + 1));
      assert.equal(await save.isDisabled(), true, 'one byte over the limit is ignored');
      await input.setInputFiles(png(2 * 1024 * 1024));
      await until('save enabled', async () => !(await save.isDisabled()));
      await save.click();
      await dialog.waitFor({ state: 'detached' });
      await until('uploaded picture', async () =>
        /\/api\/v1\/avatars\//.test((await picture.getAttribute('src')) ?? ''),
      );
    }));

  test('the update notice offers the release train version as a launcher link', () =>
    withPage(env, 'update notice', async ({ page }) => {
      await signInThroughPage(page, 'operator');
      const pill = page.getByRole('link', { name: /升级 quilora 到 0\.1\.0/ });
      await pill.waitFor();
      assert.equal(await pill.getAttribute('href'), 'orvane-launcher://product/quilora?action=upgrade');
      assert.match(await pill.innerText(), /可升级\s*0\.1\.0/);
      assert.equal(pathOf(page), '/dashboard');
    }));

  test('a viewer sees the frame at a narrow width in the dark theme without serious accessibility violations', () =>
    withPage(env, 'narrow dark', async ({ page }) => {
      await page.setViewportSize({ width: 760, height: 560 });
      await signInThroughPage(page, 'viewer');
      await page.getByRole('radiogroup', { name: '主题' }).getByRole('radio', { name: '深色' }).click();
      await rail(page).getByRole('button', { name: '赋码' }).hover();
      await page.getByRole('navigation', { name: '赋码' }).waitFor();
      assert.deepEqual(await seriousViolations(page), [], 'dark, pop-over open');
      await page.mouse.move(500, 300);
      await openUserMenu(page);
      assert.deepEqual(await seriousViolations(page), [], 'dark, user menu open');
      await page.keyboard.press('Escape');
      await page.getByRole('radiogroup', { name: '主题' }).getByRole('radio', { name: '浅色' }).click();
      await page.getByRole('button', { name: '通知', exact: true }).click();
      await page.getByRole('dialog', { name: '消息' }).waitFor();
      assert.deepEqual(await seriousViolations(page), [], 'light, bell open');
    }));
}
