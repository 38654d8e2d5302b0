// Campaigns and their neighbours through the console: a campaign made from a
// playbook goes live into approval, which its creator may not give and a
// second user does; repurchase codes are issued and voided, a gift-card
// batch issued, a commission settled; a viewer is offered none of it.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { apiRequest, signIn } from '../../support/platform.mjs';
import { DEMO_PASSWORD } from '../lib/accounts.mjs';
import { seriousViolations, signInThroughPage, waitForPath, withPage } from '../lib/harness.mjs';

async function rowMenu(row, page, item) {
  await row.getByRole('button', { name: '行操作' }).click();
  await page.getByRole('menuitem', { name: item, exact: true }).click();
}

export function register(env) {
  test('a campaign from a playbook goes live into approval, given by a second user only', async () => {
    const name = `端到端抽奖 ${Date.now()}`;
    await withPage(env, 'campaign from playbook and approval', async ({ page }) => {
      await signInThroughPage(page, 'operator');
      await page.goto('/playbooks');
      await page.getByRole('heading', { name: '玩法库', exact: true }).waitFor();
      const card = page.getByRole('article', { name: '扫码抽大奖' });
      await card.waitFor();
      assert.deepEqual(await seriousViolations(page), [], 'playbook library');

      await card.getByRole('button', { name: '用此玩法建活动' }).click();
      const dialog = page.getByRole('dialog');
      const create = dialog.getByRole('button', { name: '创建活动' });
      assert.ok(await create.isDisabled());
      await dialog.getByRole('textbox', { name: '活动名称 *' }).fill(name);
      await dialog.getByRole('spinbutton', { name: '中奖率(0~1) *' }).fill('0.2');
      await dialog.getByRole('textbox', { name: '大奖名称 *' }).fill('电动车');
      await create.click();
      await page.getByText('已建活动草稿').waitFor();
      await page.getByRole('button', { name: '去管理/上线' }).click();
      await waitForPath(page, '/campaigns');

      const table = page.getByRole('grid', { name: '营销活动列表' });
      const row = table.getByRole('row', { name: new RegExp(name) });
      await row.waitFor();
      assert.match(await row.innerText(), /抽奖/);
      assert.deepEqual(await seriousViolations(page), [], 'campaign page');

      await row.getByRole('button', { name: '上线', exact: true }).click();
      await page.getByText('已提交审批,待审批后上线').waitFor();
      await row.getByText('待审批', { exact: true }).waitFor();
      // The creator is refused by the server, and the campaign keeps waiting.
      await row.getByRole('button', { name: '审批通过' }).click();
      await page.getByRole('alert').getByText(/403.*不能审批自己创建的活动/).waitFor();
      await row.getByText('待审批', { exact: true }).waitFor();
    });

    await withPage(env, 'campaign approved by admin', async ({ page }) => {
      await signInThroughPage(page, 'admin');
      await page.goto('/campaigns');
      const row = page.getByRole('grid', { name: '营销活动列表' }).getByRole('row', { name: new RegExp(name) });
      await row.getByRole('button', { name: '审批通过' }).click();
      await page.getByText('已审批通过并上线').waitFor();
      await row.getByText('进行中', { exact: true }).waitFor();
      await row.getByRole('button', { name: '暂停', exact: true }).waitFor();
    });
  });

  test('repurchase codes are issued and voided, gift cards issued in a batch, a commission settled', async () => {
    await withPage(env, 'round trip, gift cards and commissions', async ({ page }) => {
      await signInThroughPage(page, 'operator');
      await page.goto('/round-trip');
      await page.getByRole('heading', { name: '复购折扣码', exact: true }).waitFor();
      const value = page.getByRole('spinbutton', { name: '面额数值' });
      const issue = page.getByRole('button', { name: '签发并推店' });
      await value.fill('0');
      assert.ok(await issue.isDisabled(), 'a value of 0 cannot be issued');
      await value.fill('15');
      await page.getByText('将签发面额:15%').waitFor();
      await issue.click();
      const issued = page.getByText(/^已签发 RT-\S+\(已推店\)$/);
      await issued.waitFor();
      const code = /RT-[A-Z0-9]+/.exec(await issued.innerText())[0];
      const table = page.getByRole('grid', { name: '折扣码' });
      const row = table.getByRole('row', { name: new RegExp(code) });
      await row.getByText('已发', { exact: true }).waitFor();
      assert.deepEqual(await seriousViolations(page), [], 'round-trip page');

      await rowMenu(row, page, '作废');
      const dialog = page.getByRole('dialog');
      await dialog.getByText(`确认作废 ${code}?`, { exact: false }).waitFor();
      await dialog.getByRole('button', { name: '作废' }).click();
      await page.getByText(`已作废 ${code}`).waitFor();
      await row.getByText('已作废', { exact: true }).waitFor();

      await page.goto('/loyalty');
      await page.getByRole('heading', { name: '忠诚 / 会员配置', exact: true }).waitFor();
      await page.getByRole('tab', { name: '礼品卡' }).click();
      await page.getByRole('button', { name: '批量发卡' }).click();
      await page.getByText('已发 10 张').waitFor();
      const cards = page.getByRole('grid', { name: '礼品卡记录' });
      assert.equal(await cards.getByRole('row').count(), 11);
      assert.equal(await cards.getByText('批量', { exact: true }).count(), 10);
      // A code that does not exist: the server's refusal in the tab's notice.
      await page.getByRole('textbox', { name: '按卡号查' }).fill('GC-NONE');
      await page.getByRole('button', { name: '查询' }).click();
      await page.getByRole('alert').getByText(/404.*礼品卡不存在/).waitFor();
      assert.deepEqual(await seriousViolations(page), [], 'loyalty page');

      await page.goto('/promoters');
      const commissions = page.getByRole('grid', { name: '佣金结算' });
      const pending = commissions.getByRole('row', { name: /SO-20263001/ });
      await pending.getByText('待结算', { exact: true }).waitFor();
      assert.deepEqual(await seriousViolations(page), [], 'promoters page');
      await rowMenu(pending, page, '核准');
      await page.getByText('佣金已核准').waitFor();
      await pending.getByText('已核准', { exact: true }).waitFor();
      await pending.getByRole('button', { name: '行操作' }).click();
      const menu = page.getByRole('menu');
      assert.deepEqual(await menu.getByRole('menuitem').allInnerTexts(), ['支付']);
      await menu.getByRole('menuitem', { name: '支付' }).click();
      await page.getByText('佣金已支付').waitFor();
      await pending.getByText('已支付', { exact: true }).waitFor();
    });
  });

  test('a viewer sees campaigns and commissions but is offered no change, and the server refuses one', async () => {
    await withPage(env, 'marketing as viewer', async ({ page }) => {
      await signInThroughPage(page, 'viewer');
      await page.goto('/campaigns');
      const table = page.getByRole('grid', { name: '营销活动列表' });
      await table.getByRole('row', { name: /双11 满减券/ }).waitFor();
      assert.equal(await table.getByRole('button', { name: /^(上线|审批通过|暂停)$/ }).count(), 0);
      assert.ok(await page.getByRole('button', { name: '创建草稿' }).isDisabled());

      await page.goto('/promoters');
      await page.getByRole('grid', { name: '佣金结算' }).getByRole('row', { name: /SO-20263002/ }).waitFor();
      assert.ok(await page.getByRole('button', { name: '注册' }).isDisabled());
      assert.equal(await page.getByRole('grid', { name: '佣金结算' }).getByRole('button', { name: '行操作' }).count(), 0);
    });
    const { access_token: token } = await signIn(env.platform.apiBase, { user: 'viewer', password: DEMO_PASSWORD });
    await assert.rejects(
      apiRequest(env.platform.apiBase, token, '/quilora/promoters', { method: 'POST', body: { name: 'x' } }),
      /403/,
    );
  });
}
