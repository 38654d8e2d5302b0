// Routing, sign-in and the signed-in frame.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  loginFields,
  pathOf,
  railGroups,
  seriousViolations,
  signInThroughPage,
  until,
  waitForPath,
  withPage,
} from '../lib/harness.mjs';
import { signOutThroughMenu } from '../lib/shell.mjs';

export function register(env) {
  test('an unknown path while signed out lands on the login page, and Back does not return to it', () =>
    withPage(env, 'unknown path signed out', async ({ page }) => {
      await page.goto('/no-such-page');
      await waitForPath(page, '/login');
      await loginFields(page).company.waitFor();
      await page.goBack();
      await until('leaving the console', () => page.url() === 'about:blank');
    }));

  test('signing in lands on the dashboard with the rail filtered by the account scopes', () =>
    withPage(env, 'rail by scopes', async ({ page, context }) => {
      await signInThroughPage(page, 'operator');
      const operator = await railGroups(page);
      assert.deepEqual(operator, ['总览', '赋码', '画像', '营销', '体验', 'AI', '设置']);

      const other = await context.browser().newContext({ baseURL: env.consoleUrl });
      try {
        const viewerPage = await other.newPage();
        await signInThroughPage(viewerPage, 'viewer');
        const viewer = await railGroups(viewerPage);
        assert.ok(viewer.length < operator.length, `viewer sees ${viewer.join(',')}`);
        assert.ok(!viewer.includes('AI'), 'the read-only account has no assistant');
        assert.ok(viewer.every((g) => operator.includes(g)));
      } finally {
        await other.close();
      }
    }));

  test('an unknown path while signed in goes to the dashboard, replacing the entry', () =>
    withPage(env, 'unknown path signed in', async ({ page }) => {
      await signInThroughPage(page, 'operator');
      await page.goto('/issue');
      await waitForPath(page, '/issue');
      await page.getByRole('heading', { level: 1 }).first().waitFor();
      await page.goto('/nothing-here');
      await waitForPath(page, '/dashboard');
      await page.goBack();
      await waitForPath(page, '/issue');
    }));

  test('signing out returns to the login page', () =>
    withPage(env, 'sign out', async ({ page }) => {
      await signInThroughPage(page, 'operator');
      await signOutThroughMenu(page);
      await waitForPath(page, '/login');
      await loginFields(page).company.waitFor();
      await page.goto('/dashboard');
      await waitForPath(page, '/login');
    }));

  test('the login page and the empty layout have no serious accessibility violations', () =>
    withPage(env, 'accessibility', async ({ page }) => {
      await page.goto('/login');
      await loginFields(page).submit.waitFor();
      assert.deepEqual(await seriousViolations(page), [], 'login page');
      await signInThroughPage(page, 'operator');
      await page.getByRole('heading', { level: 1 }).first().waitFor();
      assert.deepEqual(await seriousViolations(page), [], 'layout');
      assert.equal(pathOf(page), '/dashboard');
    }));
}
