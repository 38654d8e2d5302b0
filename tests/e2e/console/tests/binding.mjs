// An operator binds a blank batch to a SKU, imports a serial CSV (check,
// then import), packs three codes into a case and the case into a pallet,
// looks at the hierarchy and unpacks one; a viewer sees no write action and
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

async function issue(env, token, count, label) {
  return apiRequest(env.platform.apiBase, token, '/quilora/codes/batch', {
    method: 'POST',
    body: { segmentPrefix: 'E2', count, label },
  });
}

// The list of the select just opened: the one before may still be closing.
async function pick(page, label, option) {
  await page.getByRole('button', { name: label }).click();
  await page.getByRole('listbox', { name: label }).getByRole('option', { name: option }).click();
}

async function chooseSku(page, label, text) {
  const box = page.getByRole('combobox', { name: label });
  await box.click();
  await box.fill(text);
  await page.getByRole('option', { name: new RegExp(text) }).first().click();
}

/** The whole token of the container being packed (the page shows it short). */
async function containerToken(page) {
  const row = page.getByText(/^ 正在装/).locator('..');
  return row.locator('[title]').first().getAttribute('title');
}

async function scan(page, token) {
  const field = page.getByLabel('扫子码');
  await field.fill(token);
  await field.press('Enter');
}

export function register(env) {
  test('bind a batch, import serials after a check, pack a case into a pallet and unpack one', async () => {
    const operator = await tokenOf(env, 'operator');
    const batch = await issue(env, operator, 5, '端到端整批绑定');
    const serials = await issue(env, operator, 3, '端到端一物一码');
    const units = await issue(env, operator, 3, '端到端装箱');
    await withPage(env, 'binding serialization packing', async ({ page }) => {
      await signInThroughPage(page, 'operator');
      await page.goto('/binding');
      await page.getByRole('heading', { name: '绑定工作台', exact: true }).waitFor();
      assert.equal(await page.getByRole('button', { name: /^整批绑定/ }).getAttribute('aria-pressed'), 'true');
      await page.getByText('示例码 · 改目的地不用重印').waitFor();

      // A whole blank batch to one SKU.
      await pick(page, /批次/, new RegExp(`端到端整批绑定 · 空白 5 / 共 5`));
      await page.getByText(' 将绑定 5 个空白待绑码').waitFor();
      await chooseSku(page, '选择商品(SKU)', '明前龙井 250g');
      await page.getByText('商品落地页').waitFor();
      assert.deepEqual(await seriousViolations(page), [], 'binding page, batch mode');
      await page.getByRole('button', { name: '确认整批绑定 5 个码' }).click();
      await page.getByText('已整批绑定:本批 5 个空白码已就绪 → 明前龙井 250g。').waitFor();
      const stats = await apiRequest(env.platform.apiBase, operator, `/quilora/codes/batch/${batch.batchId}/stats`);
      assert.equal(stats.byStatus.assigned, 5);

      // A serial file: checked first, imported after.
      await page.getByRole('button', { name: /^一物一码导入/ }).click();
      await pick(page, /商品\(SKU\)/, '明前龙井 500g(LJ-500G)');
      const [a, b, c] = serials.tokens;
      const csv = `\uFEFFtoken,serial,lot\r\n${a},E2E-SN-1,L1\r\n${b},"E2E-SN-2, 礼盒",L1\r\n${c},E2E-SN-3,L1\r\n`;
      await page.locator('input[type=file]').setInputFiles({
        name: 'serials.csv',
        mimeType: 'text/csv',
        buffer: Buffer.from(csv, 'utf8'),
      });
      await page.getByText('③ 列映射(共 3 列 · 3 行数据)').waitFor();
      const importButton = page.getByRole('button', { name: /^确认导入/ });
      assert.ok(await importButton.isDisabled(), 'no import before a check');
      await page.getByRole('button', { name: '预检差异' }).click();
      await page.getByText(' 预检通过 3 个一物一码').waitFor();
      // Swapping the columns discards the check.
      await pick(page, /码号列/, /第 2 列/);
      await pick(page, /序列号列/, /第 1 列/);
      await page.getByText('先「预检差异」确认无误,再确认导入。').waitFor();
      assert.ok(await importButton.isDisabled(), 'a changed mapping needs a new check');
      await pick(page, /码号列/, /第 1 列/);
      await pick(page, /序列号列/, /第 2 列/);
      await page.getByRole('button', { name: '预检差异' }).click();
      await page.getByRole('button', { name: '确认导入(3 可绑)' }).click();
      await page.getByText('导入完成:成功绑定 3 个一物一码。').waitFor();
      const items = await apiRequest(env.platform.apiBase, operator, '/quilora/serialization/items?skuId=SKU-TEA-002');
      assert.ok(items.some((i) => i.serial === 'E2E-SN-2, 礼盒' && i.boundToken === b), JSON.stringify(items));

      // Three codes into a case, the case into a pallet.
      await page.goto('/serialization');
      await page.getByRole('heading', { name: '序列化与包装码', exact: true }).waitFor();
      await page.getByRole('grid', { name: '公司商品列表' }).getByText('明前龙井 · 春茶礼盒').waitFor();
      await page.getByRole('button', { name: /^扫码装箱/ }).click();
      await page.getByRole('button', { name: '箱', exact: true }).click();
      await page.getByRole('button', { name: '新建箱码' }).click();
      await page.getByText(/^已新建箱码 .*,可打印贴箱;现在扫子码装入。$/).waitFor();
      const caseToken = await containerToken(page);
      for (const t of units.tokens) await scan(page, t);
      await scan(page, units.tokens[0]);
      await page.getByText(/^重复扫码:/).waitFor();
      await page.getByRole('button', { name: '完成装箱（3 件)' }).click();
      await page.getByText('装箱完成:成功装入 3 件。').waitFor();
      assert.deepEqual(await seriousViolations(page), [], 'serialization page, packing');

      await page.getByRole('button', { name: '换箱' }).click();
      await page.getByRole('button', { name: '托盘', exact: true }).click();
      await page.getByRole('button', { name: '新建托盘码' }).click();
      await page.getByText(/^已新建托盘码 /).waitFor();
      const palletToken = await containerToken(page);
      await scan(page, caseToken);
      await page.getByRole('button', { name: '完成装箱（1 件)' }).click();
      await page.getByText('装箱完成:成功装入 1 件。').waitFor();

      // The hierarchy of one unit, then the pallet's tree and an unpack.
      await page.getByRole('button', { name: '看此箱层级' }).click();
      await page.getByText('它含哪些(共 1 个直接子码)').waitFor();
      const field = page.getByLabel('扫/输任一码');
      await field.fill(units.tokens[1]);
      await page.getByRole('button', { name: '查层级' }).click();
      await page.getByRole('button', { name: `查层级 ${palletToken}` }).waitFor();
      await page.getByRole('button', { name: `查层级 ${caseToken}` }).waitFor();
      await page.getByText('无子码(这是一个件,或空箱)。').waitFor();

      await page.getByRole('button', { name: `查层级 ${palletToken}` }).click();
      await page.getByText('不在任何箱内(顶层或散件)。').waitFor();
      await page.getByRole('button', { name: `展开 ${caseToken}` }).click();
      const tree = page.getByRole('tree', { name: '包装层级' });
      await until('the case to show its three units', async () => (await tree.getByRole('treeitem').count()) === 4);
      assert.deepEqual(await seriousViolations(page), [], 'serialization page, hierarchy');
      await page.getByRole('button', { name: `从此箱移出(拆箱) ${units.tokens[2]}` }).click();
      const dialog = page.getByRole('dialog');
      await dialog.getByText(/将把 .* 移出。层级随之变化。/).waitFor();
      await dialog.getByRole('button', { name: '拆箱' }).click();
      await page.getByRole('button', { name: `展开 ${caseToken}` }).click();
      await until('the case to hold two units', async () => (await tree.getByRole('treeitem').count()) === 3);
      const left = await apiRequest(env.platform.apiBase, operator, `/quilora/packages/${caseToken}/children`);
      assert.deepEqual([...left].sort(), [units.tokens[0], units.tokens[1]].sort());
    });
  });

  test('a product is created and renamed in an in-page dialog', async () => {
    await withPage(env, 'serialization registry', async ({ page }) => {
      await signInThroughPage(page, 'operator');
      await page.goto('/serialization');
      await page.getByLabel('新建商品名').fill('端到端商品');
      await page.getByRole('button', { name: '建商品', exact: true }).click();
      await page.getByText('商品「端到端商品」已建(公司商品库,supply 也可见)。').waitFor();
      const table = page.getByRole('grid', { name: '公司商品列表' });
      const row = table.getByRole('row', { name: /端到端商品/ });
      await row.getByRole('button', { name: '改名' }).click();
      const dialog = page.getByRole('dialog');
      await dialog.getByLabel('商品名').fill('端到端商品 · 改');
      await dialog.getByRole('button', { name: '改名' }).click();
      await page.getByText('已改名。').waitFor();
      await table.getByText('端到端商品 · 改').waitFor();
      await table.getByRole('row', { name: /端到端商品 · 改/ }).getByRole('button', { name: '看件' }).click();
      await page.getByText('该 SKU 还没有件').waitFor();
    });
  });

  test('a viewer sees no write action and the server refuses its writes', async () => {
    await withPage(env, 'binding viewer', async ({ page }) => {
      await signInThroughPage(page, 'viewer');
      await page.goto('/binding');
      await page.getByRole('heading', { name: '绑定工作台', exact: true }).waitFor();
      await pick(page, /批次/, /备用空白码/);
      await page.getByText(/ 将绑定 \d+ 个空白待绑码/).waitFor();
      assert.equal(await page.getByRole('button', { name: /确认整批绑定/ }).count(), 0);
      assert.equal(await page.getByLabel('现场新建商品').count(), 0);
      await page.getByRole('button', { name: /^一物一码导入/ }).click();
      await pick(page, /商品\(SKU\)/, /明前龙井 250g/);
      await page.getByLabel('码↔序列号对照表').fill('token,serial\nX1,S1\n');
      await page.getByText('③ 列映射(共 2 列 · 1 行数据)').waitFor();
      assert.equal(await page.getByRole('button', { name: '预检差异' }).count(), 0);

      await page.goto('/serialization');
      await page.getByRole('grid', { name: '公司商品列表' }).getByText('白瓷品茗杯').waitFor();
      assert.equal(await page.getByRole('button', { name: '建商品', exact: true }).count(), 0);
      assert.equal(await page.getByRole('button', { name: '改名' }).count(), 0);
      await page.getByRole('button', { name: /^扫码装箱/ }).click();
      await page.getByLabel('扫/输已有箱码').waitFor();
      assert.equal(await page.getByRole('button', { name: /^新建/ }).count(), 0);
      assert.deepEqual(await seriousViolations(page), [], 'serialization page as a viewer');
    });
    const viewer = await tokenOf(env, 'viewer');
    for (const [path, body] of [
      ['/quilora/packages/container', { level: 'box' }],
      ['/products', { title: '观察员' }],
      ['/quilora/serialization/items/bulk', { skuId: 'SKU-TEA-001', rows: [], dryRun: true }],
    ]) {
      const res = await fetch(`${env.platform.apiBase}${path}`, {
        method: 'POST',
        headers: { Authorization: `Bearer ${viewer}`, 'Content-Type': 'application/json' },
        body: JSON.stringify(body),
      });
      assert.equal(res.status, 403, path);
    }
  });
}
