// The operator's start page against real report figures: today's scans of a
// batch issued and scanned for the case, the live pulse, the scan map's
// drill-down, the trend export and the onboarding strip.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { join } from 'node:path';
import { apiRequest, signIn } from '../../support/platform.mjs';
import { DEMO_PASSWORD } from '../lib/accounts.mjs';
import { artifactsDir } from '../lib/env.mjs';
import { seriousViolations, signInThroughPage, until, withPage } from '../lib/harness.mjs';

function localDay(d) {
  const pad = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

export function register(env) {
  test('the dashboard shows the figures of the period and drills into the scan map', async () => {
    const api = env.platform.apiBase;
    const operator = (await signIn(api, { user: 'operator', password: DEMO_PASSWORD }))
      .access_token;
    const admin = (await signIn(api, { user: 'admin', password: DEMO_PASSWORD })).access_token;
    const batch = await apiRequest(api, operator, '/quilora/codes/batch', {
      method: 'POST',
      body: {
        segmentPrefix: 'DB',
        count: 2,
        resolutionType: 'item',
        ref: 'E2E-DASH',
      },
    });
    for (const [token, city] of [
      [batch.tokens[0], 'Paris'],
      [batch.tokens[1], 'Lyon'],
    ]) {
      await apiRequest(api, admin, `/dev/codes/${token}/scans`, {
        method: 'POST',
        body: {
          channel: 'wechat',
          geo: { country: 'FR', region: 'Île-de-France', city },
        },
      });
    }
    const today = localDay(new Date());
    const tomorrow = localDay(new Date(Date.now() + 86_400_000));
    const figures = await apiRequest(
      api,
      operator,
      `/quilora/reports/overview?from=${today}&to=${tomorrow}`,
    );

    await withPage(env, 'dashboard', async ({ page }) => {
      await signInThroughPage(page, 'operator');
      await page.goto('/dashboard');
      await page.getByRole('heading', { name: '运营总览', exact: true }).waitFor();
      await page.getByText('本期 vs 前 30 天', { exact: false }).waitFor();

      await page.getByRole('button', { name: '今天', exact: true }).click();
      await page.getByText('本期 vs 前 1 天', { exact: false }).waitFor();
      const scans = page.getByRole('button', { name: /^本期扫码/ });
      await scans
        .getByText(figures.period.scans.toLocaleString('zh-CN'), {
          exact: true,
        })
        .waitFor();

      const recent = page.getByRole('list', { name: '最近扫码' });
      await recent.getByRole('link', { name: batch.tokens[1], exact: true }).waitFor();

      // Which step is next depends on what the demo data holds (other areas
      // add experiences, campaigns, credentials): the issued codes make the
      // first step done, and the next one is offered with its own button.
      const onboarding = page.getByRole('region', { name: '赋码工作流' });
      const steps = onboarding.getByRole('list', { name: '赋码工作流步骤' });
      await steps.getByRole('button', { name: /已完成.*发码/ }).waitFor();
      await until('the next step offered with its button', async () => {
        const current = steps.locator('[aria-current="step"]');
        if ((await current.count()) === 0)
          return onboarding.getByText('主链路已打通 —— 第一方数据闭环运行中。').isVisible();
        const label = (await current.innerText()).replace(/^\s*\d+\s*/, '').trim();
        return (
          (await onboarding.getByText(/^下一步:/).isVisible()) &&
          (await onboarding.getByRole('button', { name: `去${label}`, exact: true }).isVisible())
        );
      });

      const map = page.getByRole('region', { name: '扫码热点地图' });
      await map.getByRole('button', { name: /法国/ }).click();
      await map.getByText('点击省/州下钻到城市').waitFor();
      await map.getByRole('button', { name: /Île-de-France/ }).click();
      await map.getByText('城市级(气泡=扫码量)').waitFor();
      await map.getByText('Paris', { exact: true }).waitFor();
      await map.getByText('Lyon', { exact: true }).waitFor();
      await map.getByRole('button', { name: '全球' }).click();
      await map.getByText('Top 国家').waitFor();

      const [file] = await Promise.all([
        page.waitForEvent('download'),
        page.getByRole('button', { name: '导出趋势 CSV' }).click(),
      ]);
      assert.equal(file.suggestedFilename(), 'quilora-trend.csv');
      const stream = await file.createReadStream();
      let text = '';
      for await (const chunk of stream) text += chunk;
      assert.ok(text.startsWith('day,count\r\n'), text);
      assert.ok(text.includes(`${today},${figures.period.scans}\r\n`), text);

      assert.deepEqual(await seriousViolations(page), [], 'dashboard');

      // Thirty days of trend: every day label shown whole, as MM-DD.
      await page.getByRole('button', { name: '近 30 天', exact: true }).click();
      await page.getByText('本期 vs 前 30 天', { exact: false }).waitFor();
      const labels = page.getByTestId('trend-labels').locator('span');
      await until('trend labels', async () => (await labels.count()) > 0);
      const shown = await labels.evaluateAll((spans) =>
        spans.map((s) => ({
          text: s.textContent,
          cut: s.scrollWidth > s.clientWidth + 1,
        })),
      );
      assert.ok(
        shown.every((l) => /^\d\d-\d\d$/.test(l.text ?? '') && !l.cut),
        JSON.stringify(shown),
      );

      // The custom range starts empty and applies once picked.
      const range = page.getByRole('group', { name: '自定义区间' });
      const years = range.getByRole('spinbutton', { name: /年/ });
      const apply = page.getByRole('button', { name: '应用自定义区间' });
      assert.equal(await years.count(), 2);
      assert.equal(await years.first().getAttribute('aria-valuenow'), null);
      assert.ok(await apply.isDisabled());
      await page.screenshot({
        path: join(artifactsDir, 'dashboard.png'),
        fullPage: true,
      });
      // Picked in the calendar: the 5th to the 9th of the month shown.
      await page.getByRole('button', { name: '打开日历' }).click();
      const month = page.getByRole('grid');
      await month.getByRole('button', { name: /月5日/ }).first().click();
      await month.getByRole('button', { name: /月9日/ }).first().click();
      await until('the range to apply', async () => !(await apply.isDisabled()));
      await apply.click();
      await page.getByText('本期 vs 前 5 天', { exact: false }).waitFor();
    });
  });

  test('the scan map draws the world, the China map and a province\'s city bubbles', async () => {
    await withPage(env, 'dashboard maps', async ({ page }) => {
      await signInThroughPage(page, 'operator');
      await page.goto('/dashboard');
      const card = page.getByRole('region', { name: '扫码热点地图' });
      const chart = card.locator('[data-map]');
      const drawn = async (map, attribute) => {
        await until(`the ${map} map drawn with ${attribute}`, async () =>
          (await chart.getAttribute('data-map')) === map &&
          Number(await chart.getAttribute(attribute)) > 0,
        );
        // The outline is on the canvas, not only in the attributes.
        const painted = await card.locator('canvas').first().evaluate((c) => {
          const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
          let inked = 0;
          for (let i = 3; i < data.length; i += 4) if (data[i] > 0) inked++;
          return inked;
        });
        assert.ok(painted > 1000, `${map}: ${painted} painted pixels`);
      };
      await drawn('world', 'data-areas');
      await card.getByRole('button', { name: /^\d+\s*中国\s*[\d,]+$/ }).click();
      await card.getByText('点击省/州下钻到城市').waitFor();
      await drawn('china', 'data-areas');
      await card.screenshot({ path: join(artifactsDir, 'dashboard-map-china.png') });
      await card.getByRole('list', { name: 'Top 省/州' }).getByRole('button').first().click();
      await card.getByText('城市级(气泡=扫码量)').waitFor();
      await drawn('china', 'data-bubbles');
      await card.screenshot({ path: join(artifactsDir, 'dashboard-map-china-cities.png') });
      const rate = page.getByRole('region', { name: '回灌匹配率' });
      await rate.getByRole('meter', { name: '回灌匹配率' }).waitFor();
      assert.ok((await rate.locator('canvas').count()) > 0, 'the match rate is drawn as a gauge');
      assert.deepEqual(await seriousViolations(page), [], 'dashboard with maps');
    });
  });
}
