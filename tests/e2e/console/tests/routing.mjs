// An operator builds a routing rule set, simulates sample visitors against it
// and publishes it; saves and publishes an access policy and sees a blocked
// visitor refused by the gate's test and at the scan endpoint; manages the IP
// blocklist; a viewer's writes are refused by the server.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { apiRequest, signIn } from '../../support/platform.mjs';
import { DEMO_PASSWORD } from '../lib/accounts.mjs';
import { seriousViolations, signInThroughPage, until, withPage } from '../lib/harness.mjs';

async function pick(scope, page, label, option) {
  await scope.getByRole('button', { name: label }).click();
  await page.getByRole('option', { name: option, exact: true }).click();
}

export function register(env) {
  test('build, simulate and publish a rule set', async () => {
    await withPage(env, 'routing build simulate publish', async ({ page }) => {
      await signInThroughPage(page, 'operator');
      await page.goto('/routing');
      await page.getByRole('heading', { name: '分流与决策', exact: true }).waitFor();
      // The demo's sets, the gate's own among them, read-only here.
      const sets = page.getByRole('radiogroup', { name: '规则集' });
      await sets.getByRole('radio', { name: /准入门禁策略/ }).click();
      await page.getByText('该规则集由「准入门禁」策略生成,此处只读;请在准入门禁页修改并发布。').waitFor();
      assert.equal(await page.getByRole('button', { name: '发布上线' }).count(), 0);

      const name = `端到端分流 ${Date.now()}`;
      await page.getByRole('textbox', { name: '规则集名称' }).fill(name);
      const rule = page.getByRole('region', { name: '第 1 条规则' });
      await rule.getByRole('textbox', { name: '规则名称' }).fill('美国 → 美国站');
      await rule.getByRole('button', { name: '添加条件' }).click();
      const cond = rule.getByRole('group', { name: /^条件/ });
      await pick(cond, page, /取值/, '美国 US');
      await pick(rule, page, /执行动作/, '跳转外链');
      await rule.getByRole('textbox', { name: '跳转地址' }).fill('https://us.example.com/landing');

      // A redemption set cannot route to an experience: nothing is sent.
      await pick(page, page, /用途/, '兑换策略');
      await page.getByRole('button', { name: '保存为草稿' }).click();
      await page.getByText(/^请先修正:default:outcome\.kind=experience 不属于 purpose=redemption 的允许子集/).waitFor();
      await pick(page, page, /用途/, '扫码分流');

      await page.getByRole('button', { name: '保存为草稿' }).click();
      await page.getByText(`已保存草稿「${name}」。`).waitFor();
      await sets.getByRole('radio', { name: new RegExp(name), checked: true }).waitFor();
      assert.ok((await sets.getByRole('radio', { name: new RegExp(name) }).innerText()).includes('草稿 v0'));

      // Two samples: one from the US, one that falls through to the default.
      await page.getByRole('button', { name: '添加样本访客' }).click();
      const second = page.getByRole('group', { name: '样本访客 2' });
      await pick(second, page, /取值/, '中国 CN');
      await page.getByRole('button', { name: '模拟分流' }).click();
      const results = page.getByRole('grid', { name: '模拟分流结果' });
      await results.getByText('跳转外链 · https://us.example.com/landing').waitFor();
      await results.getByText('兜底', { exact: true }).waitFor();
      assert.equal(await results.getByRole('row').count(), 3);
      await results.getByText('geo.country=CN').waitFor();
      assert.deepEqual(await seriousViolations(page), [], 'routing page');

      await page.getByRole('button', { name: '发布上线' }).click();
      const dialog = page.getByRole('dialog');
      await dialog.getByText('发布到生产解析面?').waitFor();
      await dialog.getByText(/规则数:1 条 · 兜底:展示落地体验 · 当前 v0/).waitFor();
      await dialog.getByRole('button', { name: '确认发布上线' }).click();
      await page.getByText(`规则集「${name}」已发布上线。`).waitFor();
      await until('the set to read published v1', async () =>
        (await sets.getByRole('radio', { name: new RegExp(name) }).innerText()).includes('已发布 v1'),
      );
    });
  });

  test('save and publish an access policy and see a blocked visitor refused at the scan endpoint', async () => {
    await withPage(env, 'access gate policy and blocklist', async ({ page, context }) => {
      await signInThroughPage(page, 'operator');
      await page.goto('/access-control');
      await page.getByRole('heading', { name: '准入门禁 · 权限控制', exact: true }).waitFor();
      await page.getByRole('switch', { name: '启用门禁' }).waitFor();
      const rulesetLine = page.getByText(/^门禁规则集:/);
      await rulesetLine.waitFor();

      await page.getByRole('button', { name: '严格', exact: true }).click();
      await page.getByText('已套用「严格」模板,记得保存。').waitFor();
      const extra = page.getByRole('textbox', { name: '额外黑名单 CIDR' });
      await extra.fill('203.0.113.0/24, 2001:db8:e2e::/48');
      await page.getByRole('button', { name: '添加额外黑名单 CIDR' }).click();
      await page.getByRole('button', { name: '移除 2001:db8:e2e::/48' }).waitFor();
      // The ASN list keeps positive numbers only.
      await page.getByRole('textbox', { name: '自定义 ASN 黑名单' }).fill('abc, 0, 13335');
      await page.getByRole('button', { name: '添加自定义 ASN 黑名单' }).click();
      await page.getByRole('button', { name: '移除 13335' }).waitFor();
      assert.equal(await page.getByRole('button', { name: '移除 abc' }).count(), 0);

      // A cloak address must be absolute https before the policy can be saved.
      await pick(page, page, /被拒去向/, '斗篷跳转到安全页(推荐防封)');
      const cloak = page.getByRole('textbox', { name: '跳转目标 URL' });
      await cloak.fill('http://shop.example/p');
      await page.getByText('需填绝对 URL(https://…)').waitFor();
      const save = page.getByRole('button', { name: '保存并发布门禁' });
      assert.ok(await save.isDisabled());
      // A host off the redirect allowlist is warned about, and the server refuses it.
      await cloak.fill('https://evil.example/p');
      await page.getByText('域名 evil.example 不在扫码目的地白名单,保存时会被拒绝(可在「白名单」页添加)').waitFor();
      await save.click();
      await page.getByText(/quilora API 400: .*斗篷跳转地址的域名不在重定向白名单内:evil\.example/).waitFor();
      await cloak.fill('https://shop.demo-brand.example/p/1');
      await until('the warning to go', async () => (await page.getByText(/不在扫码目的地白名单/).count()) === 0);

      await save.click();
      await page.getByText('门禁策略已保存并发布到解析面(gate 投影已更新)。挂了门禁的码即刻生效。').waitFor();

      // The gate's test runs against what was saved.
      await page.getByRole('textbox', { name: 'IP', exact: true }).fill('203.0.113.9');
      await page.getByRole('textbox', { name: 'User-Agent' }).fill(
        'Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) Mobile/15E148 Safari/604.1',
      );
      await page.getByRole('button', { name: '模拟判定' }).click();
      const verdict = page.getByRole('region', { name: '判定结果' });
      await verdict.getByText('拒绝', { exact: true }).waitFor();
      await verdict.getByText('命中 gate_ip_blocked').waitFor();
      await verdict.getByText('原因:CIDR 黑名单').waitFor();
      await verdict.getByText('去向:斗篷跳转 → https://shop.demo-brand.example/p/1').waitFor();
      await verdict.getByText('ip=203.0.113.9').waitFor();
      await page.getByRole('textbox', { name: 'IP', exact: true }).fill('8.8.4.4');
      await page.getByRole('button', { name: '模拟判定' }).click();
      await verdict.getByText('兜底放行').waitFor();

      // The backend holds the policy the page showed.
      const { access_token: token } = await signIn(env.platform.apiBase, { user: 'operator', password: DEMO_PASSWORD });
      const held = await apiRequest(env.platform.apiBase, token, '/quilora/access-control/policy');
      assert.deepEqual(held.policy.strategies.ipValidation.blockedIpRanges, ['203.0.113.0/24', '2001:db8:e2e::/48']);
      assert.deepEqual(held.policy.strategies.ipValidation.blockedAsns, [16509, 14618, 13335]);
      assert.equal(held.policy.template, 'custom');
      assert.deepEqual(held.policy.denyAction, { mode: 'cloak', cloakUrl: 'https://shop.demo-brand.example/p/1' });

      // A scan of a printed code by this (desktop) browser is refused by the strict policy:
      // cloaked to the safe address, then, in block mode, shown the 403 page.
      const [code] = await apiRequest(env.platform.apiBase, token, '/quilora/codes?limit=1');
      const scanUrl = `${env.platform.baseUrl}/q/${code.token}`;
      const cloaked = await page.request.get(scanUrl, { maxRedirects: 0 });
      assert.equal(cloaked.status(), 302);
      assert.equal(cloaked.headers().location, 'https://shop.demo-brand.example/p/1');
      await pick(page, page, /被拒去向/, '显示拦截页(403)');
      await save.click();
      await until('the block mode to be saved', async () => {
        const p = await apiRequest(env.platform.apiBase, token, '/quilora/access-control/policy');
        return p.policy.denyAction.mode === 'block';
      });
      const scanPage = await context.newPage();
      const refused = await scanPage.goto(scanUrl);
      assert.equal(refused?.status(), 403);
      await scanPage.getByText('不允许桌面设备').waitFor();
      await scanPage.close();

      // The blocklist: an invalid range is refused, a valid one added and removed.
      const blocklist = page.getByRole('region', { name: 'IP 黑名单' });
      const table = page.getByRole('grid', { name: 'IP 黑名单区间' });
      await table.getByText('200.1.2.0 – 200.1.2.255').waitFor();
      const rangeField = blocklist.getByRole('textbox', { name: '区间' });
      await rangeField.fill('10.0.0.0/33');
      await blocklist.getByText('格式非法(CIDR 或单 IP)').waitFor();
      await blocklist.getByRole('button', { name: '加入黑名单' }).click();
      await page.getByText('IP 区间格式非法(支持 CIDR「10.0.0.0/8」或单 IP「1.2.3.4」)。').waitFor();
      await rangeField.fill(' 233.252.0.7 ');
      await blocklist.getByRole('textbox', { name: '标注' }).fill('端到端');
      await blocklist.getByRole('button', { name: '加入黑名单' }).click();
      await page.getByText('已加入黑名单。').waitFor();
      const row = table.getByRole('row', { name: /233\.252\.0\.7 – 233\.252\.0\.7/ });
      await row.waitFor();
      assert.equal(await rangeField.inputValue(), '');
      // Baseline ranges have no remove button.
      const baseline = table.getByRole('row', { name: /平台基线/ }).first();
      assert.equal(await baseline.getByRole('button', { name: '移除' }).count(), 0);
      assert.deepEqual(await seriousViolations(page), [], 'access-control page');

      await row.getByRole('button', { name: '移除' }).click();
      const dialog = page.getByRole('dialog');
      await dialog.getByText('233.252.0.7 – 233.252.0.7（端到端）').waitFor();
      await dialog.getByRole('button', { name: '移除' }).click();
      await page.getByText('已移除。').waitFor();
      await until('the row to go', async () => (await row.count()) === 0);

      // Later cases scan with this browser too: the demo's relaxed gate again.
      const templates = await apiRequest(env.platform.apiBase, token, '/quilora/access-control/templates');
      await apiRequest(env.platform.apiBase, token, '/quilora/access-control/policy', {
        method: 'PUT',
        body: { ...templates.relaxed, template: 'custom' },
      });
    });
  });

  test('a viewer sees the rules but the server refuses its writes', async () => {
    await withPage(env, 'routing viewer refused', async ({ page }) => {
      await signInThroughPage(page, 'viewer');
      await page.goto('/routing');
      await page.getByRole('heading', { name: '分流与决策', exact: true }).waitFor();
      await page.getByRole('radiogroup', { name: '规则集' }).getByRole('radio').first().waitFor();
      await page.getByRole('button', { name: '保存为草稿' }).click();
      await page.getByText(/quilora API 403/).waitFor();

      await page.goto('/access-control');
      await page.getByRole('heading', { name: '准入门禁 · 权限控制', exact: true }).waitFor();
      await page.getByRole('switch', { name: '启用门禁' }).waitFor();
      assert.ok(await page.getByRole('button', { name: '保存并发布门禁' }).isDisabled());
      assert.ok(await page.getByRole('button', { name: '加入黑名单' }).isDisabled());
    });
    const { access_token: viewer } = await signIn(env.platform.apiBase, { user: 'viewer', password: DEMO_PASSWORD });
    await assert.rejects(
      apiRequest(env.platform.apiBase, viewer, '/quilora/access-control/policy', { method: 'PUT', body: { enabled: false } }),
      /403/,
    );
  });
}
