// What the shell does with the page's navigation, downloads and its window.

import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { DesktopApp, waitFor } from './lib/harness.mjs';

describe('navigation, downloads and closing', () => {
  let app;
  before(async () => {
    app = await DesktopApp.launch();
    await waitFor(async () => (await app.session.execute('return document.readyState;')) === 'complete');
  });
  after(async () => app && (await app.close()));

  const addLink = (attrs) =>
    app.session.execute(
      `const a = document.createElement('a');
       Object.assign(a, arguments[0]);
       a.id = 'e2e-link';
       a.textContent = 'e2e link';
       a.style.cssText = 'position:fixed;left:10px;top:10px;z-index:99999;background:#fff;padding:8px';
       document.getElementById('e2e-link')?.remove();
       document.body.appendChild(a);
       return true;`,
      [attrs],
    );

  it('opens web links in the system browser and stays on the app', async () => {
    await addLink({ href: 'https://example.com/docs?q=1', target: '_blank' });
    await app.session.click('#e2e-link');
    const opened = await waitFor(() => existsSync(join(app.home, 'opened')) && readFileSync(join(app.home, 'opened'), 'utf8'), {
      what: 'xdg-open to be called',
    });
    assert.equal(opened, 'https://example.com/docs?q=1\n');
    assert.match(await app.session.url(), /^orvane:\/\/app\//);
  });

  it('refuses other schemes and scripted trips to the web', async () => {
    await app.session.execute('location.href = "file:///etc/passwd"; return true;');
    await app.session.execute('window.open("https://example.com/popup"); return true;');
    await new Promise((r) => setTimeout(r, 500));
    assert.match(await app.session.url(), /^orvane:\/\/app\//);
    assert.equal(readFileSync(join(app.home, 'opened'), 'utf8'), 'https://example.com/docs?q=1\n',
      'only the click above reached the browser');
  });

  it('saves downloads in the download folder under a plain name', async () => {
    await app.session.execute(
      `const blob = new Blob(['token,status\\nA1,printed\\n'], { type: 'text/csv' });
       const a = document.createElement('a');
       a.href = URL.createObjectURL(blob);
       a.download = '../../.批次 codes.csv';
       document.body.appendChild(a);
       a.click();
       return true;`,
    );
    const dir = join(app.home, 'Downloads');
    const saved = await waitFor(() => existsSync(dir) && readdirSync(dir).find((f) => !f.endsWith('.wkdownload')), {
      what: 'the download',
    });
    assert.equal(saved, '批次 codes.csv');
    await waitFor(() => readFileSync(join(dir, saved), 'utf8') === 'token,status\nA1,printed\n', { what: 'its content' });
  });

  it('ends with status 0 when its only window closes', async () => {
    await app.endSession();
    const status = await waitFor(
      () => existsSync(join(app.home, 'exit-status')) && readFileSync(join(app.home, 'exit-status'), 'utf8'),
      { what: 'the app to exit' },
    );
    assert.equal(status.trim(), '0');
  });
});

describe('a failing setup hook', () => {
  it('stops start-up with one fatal line and status 101', async () => {
    const { spawnSync } = await import('node:child_process');
    const { dirname } = await import('node:path');
    const probe = join(dirname(process.env.ORVANE_APP), 'app_setup_failure_probe');
    if (!existsSync(probe)) {
      assert.fail(`${probe} is not built (it comes with the tests)`);
    }
    const home = (await import('node:fs')).mkdtempSync(join(process.env.ORVANE_E2E_WORK ?? '/tmp', 'probe-'));
    const r = spawnSync(probe, [], {
      env: { ...process.env, HOME: home, ORVANE_SESSION_RUNTIME_DIR: join(home, 'rt') },
      encoding: 'utf8',
      timeout: 60000,
    });
    assert.equal(r.status, 101, r.stderr);
    assert.equal(r.stderr, 'Failed to setup app: window fitting failed: no monitor answered\n');
  });
});
