// The inspection desk: verdict shares as the backend counts them, a channel
// authorisation whose off-channel scan raises an alert, the anomaly export
// read back with a hostile cell, a blacklisting with its reason stored, and
// a viewer refused.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { test } from 'node:test';
import { apiRequest, signIn } from '../../support/platform.mjs';
import { DEMO_PASSWORD } from '../lib/accounts.mjs';
import { artifactsDir } from '../lib/env.mjs';
import { seriousViolations, signInThroughPage, until, withPage } from '../lib/harness.mjs';

// RFC 4180 fields: quoted fields may hold commas, doubled quotes and line breaks.
function parseCsv(text) {
  const rows = [[]];
  let field = '';
  let quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') field += c, i++;
      else if (c === '"') quoted = false;
      else field += c;
    } else if (c === '"') quoted = true;
    else if (c === ',') rows.at(-1).push(field), (field = '');
    else if (c === '\r' && text[i + 1] === '\n') rows.at(-1).push(field), (field = ''), rows.push([]), i++;
    else field += c;
  }
  rows.at(-1).push(field);
  // The last record ends with a line break too.
  if (rows.length > 1 && rows.at(-1).length === 1 && rows.at(-1)[0] === '') rows.pop();
  return rows;
}

const HOSTILE = '=HYPERLINK("http://x","y"),\n"quoted"';

export function register(env) {
  test('authorise a channel, export the alerts and blacklist a risk event with a reason', async () => {
    const api = env.platform.apiBase;
    const operator = (await signIn(api, { user: 'operator', password: DEMO_PASSWORD })).access_token;
    const admin = (await signIn(api, { user: 'admin', password: DEMO_PASSWORD })).access_token;
    const batch = await apiRequest(api, operator, '/quilora/codes/batch', {
      method: 'POST',
      body: { segmentPrefix: 'AF', count: 2, resolutionType: 'item', ref: 'E2E-AF' },
    });
    const [first, second] = batch.tokens;

    await withPage(env, 'inspection desk', async ({ page }) => {
      await signInThroughPage(page, 'operator');
      await page.goto('/antiforgery');
      await page.getByRole('heading', { name: '防伪稽查', exact: true }).waitFor();
      await page.getByText('防护态势:fail-closed · 异常即拦').waitFor();
      const overview = await apiRequest(api, operator, '/quilora/reports/overview');
      const byVerdict = overview.verifications.byVerdict;
      const total = Object.values(byVerdict).reduce((s, n) => s + n, 0);
      const genuine = Math.round((byVerdict.genuine / total) * 1000) / 10;
      await page.getByRole('meter', { name: `正品 占比 ${genuine}%` }).waitFor();

      // Only the second code is authorised: its scan through TikTok alerts.
      const write = page.getByRole('button', { name: '写入授权' });
      await page.getByRole('button', { name: /目标范围/ }).click();
      await page.getByRole('option', { name: '按 token 列表' }).click();
      await page.getByLabel('token 列表(逗号分隔)').fill(` ${second}, ,`);
      assert.ok(await write.isDisabled());
      await page.getByLabel('授权渠道(如 amazon-us)').fill('amazon-us');
      await write.click();
      await page.getByText('已写入授权 → 1 个码(此后非授权渠道/区扫码将触发窜货告警)').waitFor();
      await apiRequest(api, admin, `/dev/codes/${second}/scans`, {
        method: 'POST',
        body: { channel: HOSTILE, geo: { country: 'US' } },
      });
      // The same code in another country within minutes: a risk event.
      await apiRequest(api, admin, `/dev/codes/${first}/scans`, {
        method: 'POST',
        body: { channel: 'web', geo: { country: 'CN' } },
      });
      await apiRequest(api, admin, `/dev/codes/${first}/scans`, {
        method: 'POST',
        body: { channel: 'web', geo: { country: 'FR' } },
      });

      await page.reload();
      await page.getByRole('heading', { name: '防伪稽查', exact: true }).waitFor();
      await page.getByRole('button', { name: /^渠道窜货:\d+$/ }).click();
      const list = page.getByRole('grid', { name: '渠道异常明细' });
      await list.getByText(second).waitFor();
      const [file] = await Promise.all([
        page.waitForEvent('download'),
        page.getByRole('button', { name: '维权导出 CSV' }).click(),
      ]);
      assert.equal(file.suggestedFilename(), 'quilora-anomalies-channel_mismatch.csv');
      const saved = join(artifactsDir, 'anomalies.csv');
      await file.saveAs(saved);
      const rows = parseCsv((await readFile(saved, 'utf8')).replace(/^\uFEFF/, ''));
      assert.deepEqual(rows[0], ['token', 'kind', 'detail', 'ts']);
      const alert = (await apiRequest(api, operator, '/quilora/audit-panel/anomalies?kind=channel_mismatch')).find(
        (a) => a.token === second,
      );
      const mine = rows.find((r) => r[0] === second);
      assert.ok(mine, JSON.stringify(rows));
      // Every field stays in its column, the hostile text intact inside its cell.
      assert.equal(mine.length, 4, JSON.stringify(mine));
      assert.equal(mine[1], 'channel_mismatch');
      assert.ok(mine[2].includes(`channel:${HOSTILE}`), mine[2]);
      assert.equal(mine[3], alert.ts);
      assert.equal(rows.filter((r) => r.length !== 4).length, 0);

      const events = page.getByRole('grid', { name: '风险事件' });
      const row = events.getByRole('row').filter({ hasText: `code:${first}` });
      await row.waitFor();
      await row.getByRole('button', { name: '行操作' }).click();
      await page.getByRole('menuitem', { name: '拉黑对象' }).click();
      const dialog = page.getByRole('dialog');
      await dialog.getByText(`对象 code:${first} · 评分 60 · 分档 medium · 当前处置 challenge`).waitFor();
      const confirm = dialog.getByRole('button', { name: '拉黑对象' });
      assert.ok(await confirm.isDisabled(), 'blacklisting needs a reason');
      await dialog.getByLabel(/处置原因/).fill('复制码,整批下架');
      await confirm.click();
      await page.getByText(`已对 code:${first} 执行「拉黑对象」处置。`).waitFor();
      await row.getByText('已拉黑').waitFor();
      const stored = (await apiRequest(api, operator, '/quilora/risk/events')).find(
        (e) => e.subjectId === first,
      );
      assert.equal(stored.disposition, 'blacklist');
      assert.equal(stored.disposedReason, '复制码,整批下架');
      await row.getByRole('button', { name: '行操作' }).click();
      for (const name of ['确认风险(维持处置)', '加入白名单', '拉黑对象', '转人工复核']) {
        assert.equal(await page.getByRole('menuitem', { name }).getAttribute('aria-disabled'), 'true', name);
      }
      await page.keyboard.press('Escape');
      assert.deepEqual(await seriousViolations(page), [], 'inspection page');
    });

    await withPage(env, 'inspection refused to a viewer', async ({ page }) => {
      await signInThroughPage(page, 'viewer');
      await page.goto('/antiforgery');
      await page.getByRole('heading', { name: '防伪稽查', exact: true }).waitFor();
      await page.getByRole('button', { name: /目标范围/ }).click();
      await page.getByRole('option', { name: '按 token 列表' }).click();
      await page.getByLabel('token 列表(逗号分隔)').fill(first);
      await page.getByLabel('授权区域(如 US)').fill('US');
      await page.getByRole('button', { name: '写入授权' }).click();
      await page.getByText(/quilora API 403/).waitFor();
      await until('the desk to stay filled', async () => (await page.getByRole('grid', { name: '风险事件' }).getByRole('row').count()) > 1);
    });
  });
}
