// An operator issues a batch in the real app and downloads its CSV and its
// QR image pack; both land in the user's download folder.

import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { DesktopApp, waitFor } from './lib/harness.mjs';
import { enterPrivateNetwork, signInThroughPage, startConsolePlatform, waitForPath } from './lib/shared-session.mjs';

enterPrivateNetwork(import.meta.url);

const PASSWORD = 'e2e-codes-download';
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const SELECT_ALL = '\uE009a\uE000\uE003'; // Control+A, release, Backspace

async function find(app, xpath) {
  return waitFor(
    async () => (await app.session.command('POST', '/element', { using: 'xpath', value: xpath }))[ELEMENT],
    { timeout: 30000, what: `element ${xpath}` },
  );
}

async function click(app, xpath) {
  await app.session.command('POST', `/element/${await find(app, xpath)}/click`, {});
}

async function type(app, xpath, text) {
  const id = await find(app, xpath);
  await app.session.command('POST', `/element/${id}/value`, { text: SELECT_ALL });
  await app.session.command('POST', `/element/${id}/value`, { text });
}

// The kit's text fields name their input through the label's "for".
const label = (text) => `//label[normalize-space(.)='${text}']`;
const field = (text) => `//input[@id=${label(text)}/@for]`;
const button = (name) => `//button[normalize-space(.)='${name}']`;

/** Number of entries in a ZIP archive, from its end-of-central-directory record. */
function zipEntries(bytes) {
  for (let at = bytes.length - 22; at >= 0; at -= 1) {
    if (bytes.readUInt32LE(at) === 0x06054b50) return bytes.readUInt16LE(at + 10);
  }
  return -1;
}

describe('downloads of an issued batch in the desktop app', () => {
  let platform;
  let app;
  before(async () => {
    platform = await startConsolePlatform({ password: PASSWORD });
    app = await DesktopApp.launch();
    await signInThroughPage(app, { user: 'operator', password: PASSWORD });
  });
  after(async () => {
    await app?.close();
    await platform?.stop();
  });

  it('saves the CSV and the QR pack into the download folder', async () => {
    await app.session.execute(
      "history.pushState({}, '', '/issue'); window.dispatchEvent(new PopStateEvent('popstate'));",
    );
    await waitForPath(app, '/issue');
    // The kit's select: its trigger is named by the label's id; the demo segment A1 is offered.
    const segment = `//*[@id][normalize-space(.)='号段(分组前缀)']`;
    await click(
      app,
      `//button[@aria-labelledby][contains(concat(' ', @aria-labelledby, ' '), concat(' ', ${segment}/@id, ' '))]`,
    );
    await click(app, "//*[@role='option'][contains(normalize-space(.), 'A1 ·')]");
    await type(app, field('件标识(SKU/ASIN/序列等)'), 'DESKTOP-SKU');
    await type(app, field('数量'), '5');
    await click(app, button('生成并设为「一物一码」'));

    const downloads = join(app.home, 'Downloads');
    const saved = (pattern) =>
      waitFor(
        () => {
          if (!existsSync(downloads)) return null;
          const name = readdirSync(downloads).find((n) => pattern.test(n));
          return name ? join(downloads, name) : null;
        },
        { timeout: 30000, what: `a download matching ${pattern}` },
      );

    await click(app, button('导出 VDP CSV'));
    const csvPath = await saved(/^quilora-batch-.+\.csv$/);
    const lines = await waitFor(() => {
      const text = readFileSync(csvPath, 'utf8').trim();
      return text.split('\r\n').length === 6 ? text.split('\r\n') : null;
    }, { what: 'the whole CSV file' });
    assert.equal(lines[0], 'seq,token,url,segment,batch,status');
    assert.match(lines[1], /^\d+,[0-9A-Za-z]{14},https:\/\/[^,]+\/q\/[0-9A-Za-z]{14},A1,/);
    await waitFor(
      () => app.session.execute("return document.body.innerText.includes('的 CSV 已开始下载。');"),
      { what: 'the download report' },
    );

    await click(app, `(${button('二维码图包')})[1]`);
    const zipPath = await saved(/^quilora-qr-.+\.zip$/);
    const entries = await waitFor(() => {
      const n = zipEntries(readFileSync(zipPath));
      return n > 0 ? n : null;
    }, { what: 'the whole QR pack' });
    assert.equal(entries, 5);
  });
});
