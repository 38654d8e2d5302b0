// Customer data pages: an operator builds a segment with two rules and
// materialises it (a non-numeric comparison is refused first), tags a
// profile, approves and rejects receipts; a viewer sees no write buttons and
// the server refuses its writes.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { apiRequest, signIn } from '../../support/platform.mjs';
import { DEMO_PASSWORD } from '../lib/accounts.mjs';
import { seriousViolations, signInThroughPage, until, withPage } from '../lib/harness.mjs';

async function tokenOf(env, user) {
  const { access_token: token } = await signIn(env.platform.apiBase, { user, password: DEMO_PASSWORD });
  return token;
}

export function register(env) {
  test('build a segment with two rules and materialise it', async () => {
    await withPage(env, 'segment build and materialise', async ({ page }) => {
      await signInThroughPage(page, 'operator');
      await page.goto('/segments');
      await page.getByRole('heading', { name: '分群 / 打标', exact: true }).waitFor();
      const list = page.getByRole('list', { name: '分群列表' });
      await list.getByText('高价值复购人群').waitFor();
      assert.deepEqual(await seriousViolations(page), [], 'segment page');

      const name = `端到端分群 ${Date.now()}`;
      await page.getByLabel('分群名').first().fill(name);
      await page.getByRole('button', { name: '添加常用标签 R5' }).click();
      await page.getByRole('button', { name: '加条件' }).click();
      await page.getByLabel('字段路径').fill('lastBasket.total');
      await page.getByRole('button', { name: /运算符/ }).click();
      await page.getByRole('option', { name: '大于等于' }).click();
      await page.getByLabel('值', { exact: true }).fill('三百');
      await page.getByRole('alert').getByText('属性条件「lastBasket.total」的「大于等于」需要数字值').waitFor();
      await page.getByRole('button', { name: '创建分群' }).click();
      await page.getByLabel('值', { exact: true }).fill('300');
      await page.getByText('任一含[R5] · lastBasket.total ≥ 300').waitFor();
      const previewed = page.getByTestId('segment-preview-count').first();
      await until('the preview count', async () => /预计命中 \d+ 人/.test(await previewed.innerText()));
      const counted = Number(/(\d+)/.exec(await previewed.innerText())?.[1]);
      await page.getByRole('button', { name: '创建分群' }).click();
      await page.getByText('分群已创建,点「物化」算命中数。').waitFor();

      const token = await tokenOf(env, 'operator');
      const segments = await apiRequest(env.platform.apiBase, token, '/quilora/segments');
      assert.equal(segments.filter((s) => s.name === name).length, 1, 'created once');
      const entry = list.getByRole('listitem').filter({ hasText: name });
      await entry.getByText('未物化').waitFor();
      await entry.getByRole('button', { name: '物化' }).click();
      const notice = page.getByText(new RegExp(`已物化「${name}」:命中 (\\d+) 人。`));
      await notice.waitFor();
      const shown = Number(/命中 (\d+) 人/.exec(await notice.innerText())?.[1]);
      const { count } = await apiRequest(env.platform.apiBase, token, '/quilora/segments/preview', {
        method: 'POST',
        body: { rules: { tags: { any: ['R5'] }, attrs: [{ path: 'lastBasket.total', op: 'gte', value: 300 }] } },
      });
      assert.equal(shown, count);
      assert.equal(counted, count, 'the preview before creating');
      await entry.getByText(`${count} 人`).waitFor();
    });
  });

  test('tag a profile, then approve and reject receipts', async () => {
    await withPage(env, 'profile tag and receipt review', async ({ page }) => {
      await signInThroughPage(page, 'operator');
      await page.goto('/profiles');
      await page.getByRole('heading', { name: '画像 / CDP', exact: true }).waitFor();
      const list = page.getByRole('list', { name: '主画像列表' });
      await list.getByRole('button').first().click();
      await page.getByRole('tablist', { name: '画像分区' }).waitFor();
      const operator = await tokenOf(env, 'operator');
      const [first] = await apiRequest(env.platform.apiBase, operator, '/quilora/profiles');
      const read = await apiRequest(env.platform.apiBase, operator, `/quilora/profiles/${first.id}`);
      await page.getByRole('tab', { name: '事件' }).click();
      if (read.eventCount > 0) {
        const events = page.getByRole('list', { name: '画像事件' });
        await events.getByRole('listitem').first().waitFor();
        assert.equal(await events.getByRole('listitem').count(), read.events.length);
      } else {
        await page.getByText('暂无事件').waitFor();
      }
      await page.getByRole('tab', { name: '标签·RFM' }).click();
      const tag = `e2e-${Date.now()}`;
      await page.getByLabel('新标签').fill(tag);
      await page.getByRole('button', { name: '打标' }).click();
      await page.getByText('已打标。').waitFor();
      await page.getByRole('list', { name: '画像标签' }).getByText(tag).waitFor();
      assert.deepEqual(await seriousViolations(page), [], 'profile page');

      await page.goto('/receipts');
      const queue = page.getByRole('grid', { name: '待复核小票队列' });
      await queue.getByRole('row').nth(1).waitFor();
      const card = page.getByRole('region', { name: /^待复核队列/ });
      const countOf = async () => Number(/\((\d+)\)/.exec(await card.getByRole('heading').first().innerText())?.[1]);
      const before = await countOf();
      assert.ok(before >= 2, `queue: ${before}`);
      assert.deepEqual(await seriousViolations(page), [], 'receipt page');

      const approveButton = queue.getByRole('button', { name: /^通过 / }).first();
      const approved = (await approveButton.getAttribute('aria-label')).slice(3);
      await approveButton.click();
      let dialog = page.getByRole('dialog');
      await dialog.getByText('通过该小票?').waitFor();
      await dialog.getByRole('button', { name: '通过并发奖' }).click();
      await page.getByText('已通过:补发奖励 + 广告回灌已触发').waitFor();
      await until('the queue to lose the approved receipt', async () => (await countOf()) === before - 1);

      const rejectButton = queue.getByRole('button', { name: /^驳回 / }).first();
      const rejected = (await rejectButton.getAttribute('aria-label')).slice(3);
      await rejectButton.click();
      dialog = page.getByRole('dialog');
      const confirm = dialog.getByRole('button', { name: '驳回' });
      assert.ok(await confirm.isDisabled(), 'a rejection needs a reason');
      await dialog.getByRole('textbox').fill('端到端:金额不符');
      await confirm.click();
      await page.getByRole('alert').getByText('已驳回').waitFor();

      const token = await tokenOf(env, 'operator');
      const a = await apiRequest(env.platform.apiBase, token, `/quilora/receipts/${approved}`);
      assert.equal(a.status, 'verified');
      assert.deepEqual(
        a.trail.map((t) => t.action),
        ['submitted', 'approve', 'reward', 'conversion', 'tag'].slice(0, a.profileId ? 5 : 4),
      );
      const r = await apiRequest(env.platform.apiBase, token, `/quilora/receipts/${rejected}`);
      assert.equal(r.status, 'rejected');
      assert.equal(r.rejectReason, '端到端:金额不符');

      // Looking the rejected one up shows it decided.
      await page.getByLabel('小票 id').fill(rejected);
      await page.getByRole('button', { name: '查询' }).click();
      const found = page.getByRole('group', { name: `小票 ${rejected}` });
      await found.getByText('已裁决:已驳回').waitFor();
      await found.getByText('驳回原因:端到端:金额不符').waitFor();
      await found.getByRole('list', { name: '处理轨迹' }).getByText('驳回 · 端到端:金额不符').waitFor();
    });
  });

  test('a viewer sees no write buttons and the server refuses its writes', async () => {
    await withPage(env, 'customer pages as viewer', async ({ page }) => {
      await signInThroughPage(page, 'viewer');
      await page.goto('/segments');
      await page.getByRole('list', { name: '分群列表' }).getByText('高价值复购人群').waitFor();
      assert.equal(await page.getByRole('button', { name: '创建分群' }).count(), 0);
      assert.equal(await page.getByRole('button', { name: '物化' }).count(), 0);

      await page.goto('/receipts');
      await page.getByRole('grid', { name: '待复核小票队列' }).getByRole('row').nth(1).waitFor();
      assert.equal(await page.getByRole('button', { name: /^通过/ }).count(), 0);
      assert.equal(await page.getByRole('button', { name: /^驳回/ }).count(), 0);

      await page.goto('/profiles');
      await page.getByRole('list', { name: '主画像列表' }).getByRole('button').first().click();
      await page.getByRole('tab', { name: '标签·RFM' }).click();
      await page.getByRole('list', { name: '画像标签' }).waitFor();
      assert.equal(await page.getByRole('button', { name: '打标' }).count(), 0);
      assert.deepEqual(await seriousViolations(page), [], 'profile page as viewer');

      const token = await tokenOf(env, 'viewer');
      const base = env.platform.apiBase;
      const [queued] = await apiRequest(base, token, '/quilora/receipts/review/queue');
      const [segment] = await apiRequest(base, token, '/quilora/segments');
      const refusals = [
        [`/quilora/receipts/${queued.id}/review`, { decision: 'approve' }],
        [`/quilora/segments/${segment.id}/materialize`, {}],
        ['/quilora/segments', { name: '越权' }],
      ];
      for (const [path, body] of refusals) {
        await assert.rejects(apiRequest(base, token, path, { method: 'POST', body }), (e) => e.status === 403, path);
      }
    });
  });
}
