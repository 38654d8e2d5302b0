// An operator issues a batch, downloads its CSV and QR images, finds the
// codes in the library, opens one, voids it, and issues and checks a
// covert code on another.
import assert from 'node:assert/strict';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { seriousViolations, signInThroughPage, waitForPath, withPage } from '../lib/harness.mjs';

/** Number of entries in a ZIP archive, from its end-of-central-directory record. */
function zipEntries(bytes) {
  for (let at = bytes.length - 22; at >= 0; at -= 1) {
    if (bytes.readUInt32LE(at) === 0x06054b50) return bytes.readUInt16LE(at + 10);
  }
  return -1;
}

async function download(page, dir, press) {
  const [file] = await Promise.all([page.waitForEvent('download'), press()]);
  const path = join(dir, file.suggestedFilename());
  await file.saveAs(path);
  return { name: file.suggestedFilename(), bytes: await readFile(path) };
}

export function register(env) {
  test('issue 20 codes, download them, find, void and check one', async () => {
    const dir = await mkdtemp(join(tmpdir(), 'orvane-e2e-codes-'));
    try {
      await withPage(env, 'codes issue library detail', async ({ page }) => {
        await signInThroughPage(page, 'operator');
        await page.goto('/issue');
        await page.getByRole('heading', { name: '发码', exact: true }).waitFor();
        const segment = page.getByRole('button', { name: /号段\(分组前缀\)/ });
        await segment.filter({ hasText: 'A1 ·' }).waitFor();
        await segment.click();
        await page.getByRole('option', { name: /^A1 · / }).click();
        await page.getByLabel('件标识(SKU/ASIN/序列等)').fill('E2E-SKU-1');
        await page.getByLabel('数量').fill('20');
        await page.getByLabel('批次名(可选)').fill('端到端批次');
        await page.getByRole('button', { name: '生成并设为「一物一码」' }).click();

        const chips = page.getByLabel('本批 token').getByRole('link');
        await chips.nth(11).waitFor();
        assert.equal(await chips.count(), 12);
        assert.ok(await page.getByRole('button', { name: '查看全部 20 个' }).isVisible());
        const tokens = await chips.allInnerTexts();
        assert.deepEqual(await seriousViolations(page), [], 'issuing page');

        const csv = await download(page, dir, () =>
          page.getByRole('button', { name: '导出 VDP CSV' }).click(),
        );
        const batchId = /^quilora-batch-(.+)\.csv$/.exec(csv.name)?.[1];
        assert.ok(batchId, csv.name);
        const lines = csv.bytes.toString('utf8').trim().split('\r\n');
        assert.equal(lines.length, 21);
        assert.ok(lines[1].includes(tokens[0]), lines[1]);
        await page.getByText(`批次 ${batchId} 的 CSV 已开始下载。`).waitFor();

        const qr = await download(page, dir, () =>
          page.getByRole('button', { name: '二维码图包' }).first().click(),
        );
        assert.equal(qr.name, `quilora-qr-${batchId}.zip`);
        assert.equal(qr.bytes.subarray(0, 2).toString('latin1'), 'PK');
        assert.equal(zipEntries(qr.bytes), 20);

        await page.goto('/code-library');
        await page.getByLabel('批次 ID(可选)').fill(batchId);
        const table = page.getByRole('grid', { name: '码库' });
        await table.getByText(tokens[0], { exact: true }).waitFor();
        assert.equal(await table.getByRole('row').count(), 21); // header and 20 codes
        await page.getByRole('button', { name: '第 2 页' }).waitFor();
        assert.deepEqual(await seriousViolations(page), [], 'code library');

        await table.getByRole('link', { name: tokens[0], exact: true }).click();
        await waitForPath(page, `/codes/${tokens[0]}`);
        await page.getByText(`token ${tokens[0]}`).waitFor();
        assert.deepEqual(await seriousViolations(page), [], 'code detail');
        await page.getByRole('button', { name: '作废', exact: true }).click();
        const confirm = page.getByRole('dialog');
        const confirmButton = confirm.getByRole('button', { name: '确认作废' });
        assert.equal(await confirmButton.isDisabled(), true);
        await confirm.getByLabel('作废原因').fill('端到端:印刷破损');
        await confirmButton.click();
        await page.getByText('已作废', { exact: true }).first().waitFor();
        assert.equal(await page.getByRole('button', { name: '作废', exact: true }).count(), 0);

        await page.goto(`/codes/${tokens[1]}`);
        await page.getByRole('tab', { name: '防伪' }).click();
        await page.getByRole('button', { name: '签发暗码' }).click();
        const secretDialog = page.getByRole('dialog', { name: '暗码已签发' });
        const covert = (await secretDialog.getByTestId('secret-value').innerText()).trim();
        assert.match(covert, /^[0-9A-Z]{10}$/);
        await secretDialog.getByRole('button', { name: '我已复制并保存' }).click();
        await secretDialog.waitFor({ state: 'hidden' });
        await page.getByLabel('核验暗码').fill(covert);
        await page.getByRole('button', { name: '核验', exact: true }).click();
        await page.getByText('暗码匹配 · 正品').waitFor();
        await page.getByLabel('核验暗码').fill(`${covert}X`);
        await page.getByRole('button', { name: '核验', exact: true }).click();
        await page.getByText('暗码不匹配 · 可疑').waitFor();
      });
    } finally {
      await rm(dir, { recursive: true, force: true });
    }
  });
}
