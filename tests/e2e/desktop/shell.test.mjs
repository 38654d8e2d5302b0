// The app starts, fits and shows its window, renders the embedded console and
// serves it from orvane://app; the framework's own page operations answer as
// the capability allows.

import assert from 'node:assert/strict';
import { statSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { DesktopApp, waitFor } from './lib/harness.mjs';

describe('desktop shell', () => {
  let app;
  before(async () => {
    app = await DesktopApp.launch();
    await waitFor(async () => (await app.session.execute('return document.readyState;')) === 'complete', {
      what: 'the page to load',
    });
  });
  after(async () => app && (await app.close()));

  it('loads the embedded console from the app origin', async () => {
    assert.equal(await app.session.url(), 'orvane://app/index.html');
    assert.equal(await app.session.title(), 'Orvane Quilora · 赋码中台');
    assert.equal(await app.session.execute('return document.documentElement.lang;'), 'zh-CN');
    assert.equal(await app.session.execute('return !!document.getElementById("root");'), true);
  });

  it('keeps the page storage in folders only the user can open', async () => {
    await app.session.execute('localStorage.setItem("orvane_probe", "x");');
    const share = process.env.XDG_DATA_HOME || join(app.home, '.local', 'share');
    const cache = process.env.XDG_CACHE_HOME || join(app.home, '.cache');
    for (const dir of [join(share, 'orvane-quilora-console'), join(cache, 'orvane-quilora-console')]) {
      assert.equal(statSync(dir).mode & 0o777, 0o700, dir);
    }
  });

  it('shows the window fitted and centred on the work area', async () => {
    const call = async (command) => {
      const r = await app.invoke(command);
      assert.ok('ok' in r, `${command}: ${r.error}`);
      return r.ok;
    };
    await waitFor(() => call('plugin:window|is_visible'), { what: 'the window to show' });
    const monitor = await call('plugin:window|current_monitor');
    const inner = await call('plugin:window|inner_size');
    const outer = await call('plugin:window|outer_size');
    const { workArea: wa, scaleFactor } = monitor;
    assert.equal(scaleFactor, 1);
    // 1280 x 800 fits 9/10 of a 1920 x 1080 work area, so the size stays.
    assert.deepEqual(inner, { width: 1280, height: 800 });
    assert.ok(outer.height > inner.height, 'the window manager draws the decorations');
    const expected = {
      x: wa.position.x + Math.floor((wa.size.width - outer.width) / 2),
      y: wa.position.y + Math.floor((wa.size.height - outer.height) / 2),
    };
    const position = await waitFor(async () => {
      const p = await call('plugin:window|outer_position');
      return Math.abs(p.x - expected.x) <= 1 && Math.abs(p.y - expected.y) <= 1 ? p : null;
    }, { what: `the frame at ${JSON.stringify(expected)}` });
    const rect = await app.session.windowRect();
    assert.ok(Math.abs(rect.x - position.x) <= 1 && Math.abs(rect.y - position.y) <= 1, JSON.stringify(rect));
    assert.equal(await call('plugin:window|title'), 'Orvane 澜栈 控制台');
  });

  it('paints the page', async () => {
    const rect = await app.session.windowRect();
    const shot = await waitFor(() => {
      const s = app.screenColours({ x: rect.x + 40, y: rect.y + 60, width: rect.width - 80, height: rect.height - 100 });
      return s.colours > 8 ? s : null;
    }, { what: 'a painted window' });
    assert.ok(shot.colours > 8);
  });

  it('serves files, routes and types like the content table says', async () => {
    const members = await app.fetch('/members');
    assert.equal(members.status, 200);
    assert.equal(members.type, 'text/html');
    assert.match(members.text, /<title>Orvane Quilora · 赋码中台<\/title>/);
    const nested = await app.fetch('/codes/abc/');
    assert.equal(nested.type, 'text/html');
    const locale = await app.fetch('/locales/en-US/nav.json');
    assert.equal(locale.status, 200);
    assert.equal(locale.type, 'application/json');
    const scripts = await app.session.execute(
      'return Array.from(document.querySelectorAll("script[type=module][src]")).map((s) => new URL(s.src).pathname);',
    );
    for (const path of scripts) {
      const script = await app.fetch(path);
      assert.equal(script.status, 200, path);
      assert.equal(script.type, 'text/javascript', path);
    }
  });

  it('answers framework operations the capability grants and refuses the rest', async () => {
    assert.deepEqual(await app.invoke('plugin:app|version'), { ok: '0.1.1' });
    assert.deepEqual(await app.invoke('plugin:app|name'), { ok: 'orvane-quilora-console' });
    assert.deepEqual(await app.invoke('plugin:app|identifier'), { ok: 'com.orvane.quilora' });
    assert.deepEqual(await app.invoke('plugin:path|resolve_directory', { directory: 'home' }), { ok: app.home });
    assert.deepEqual(await app.invoke('plugin:path|resolve_directory', { directory: 'appData' }), {
      ok: `${app.home}/.local/share/orvane-quilora-console`,
    });
    assert.deepEqual(await app.invoke('plugin:path|join', { paths: ['/a', 'b', '../c'] }), { ok: '/a/c' });
    assert.deepEqual(await app.invoke('plugin:window|set_size', { width: 10, height: 10 }), {
      error: 'plugin:window|set_size not allowed: no capability of this window grants it',
      isError: true,
    });
    assert.deepEqual(await app.invoke('get_openclaw_status'), {
      error: 'Command get_openclaw_status not found',
      isError: true,
    });
    assert.deepEqual(await app.invoke('Read_Session_Credential'), {
      error: 'Command Read_Session_Credential not found',
      isError: true,
    });
  });

  it('delivers events to listeners with event and payload, and stops after unlisten', async () => {
    const result = await app.session.executeAsync(`
      const done = arguments[0];
      const got = [];
      const shell = window.__ORVANE_SHELL__;
      shell.listen('e2e-ping', (e) => got.push(e)).then(async (unlisten) => {
        await shell.invoke('plugin:event|emit', { event: 'e2e-ping', payload: { n: 1 } });
        await new Promise((r) => setTimeout(r, 300));
        unlisten();
        await shell.invoke('plugin:event|emit', { event: 'e2e-ping', payload: { n: 2 } });
        await new Promise((r) => setTimeout(r, 300));
        done(got);
      }, (e) => done(String(e)));`);
    assert.deepEqual(result, [{ event: 'e2e-ping', payload: { n: 1 } }]);
  });

  it('keeps the bridge out of reach of frames and away from forged keys', async () => {
    const r = await app.session.executeAsync(`
      const done = arguments[0];
      const frame = document.createElement('iframe');
      frame.srcdoc = '<p>x</p>';
      frame.onload = () => {
        const inFrame = typeof frame.contentWindow.__ORVANE_SHELL__;
        window.webkit.messageHandlers.orvane.postMessage({ key: 'forged', command: 'read_session_credential', args: {} })
          .then(() => done({ inFrame, forged: 'accepted' }), (e) => done({ inFrame, forged: e.message }));
      };
      document.body.appendChild(frame);`);
    assert.deepEqual(r, { inFrame: 'undefined', forged: 'bridge call refused' });
  });
});
