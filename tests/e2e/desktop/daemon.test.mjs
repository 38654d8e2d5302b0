// The control daemon and the command-line tool in the running app: the
// endpoint files are private, the tool the app installed runs, its events
// reach the page, and "api" requests wait for the daemon user token.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { createServer } from 'node:http';
import { existsSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { promisify } from 'node:util';

import { DesktopApp, waitFor } from './lib/harness.mjs';

const run = promisify(execFile);

describe('control daemon and the installed command-line tool', () => {
  let app;
  let tool;
  let endpointDir;
  // The tool as a person at a terminal beside the app would run it.
  const orvane = async (...args) => {
    try {
      const { stdout, stderr } = await run(tool, args, {
        env: { ...process.env, HOME: app.home, ORVANE_SESSION_RUNTIME_DIR: app.runtimeDir },
      });
      return { code: 0, stdout, stderr };
    } catch (e) {
      if (typeof e.code !== 'number') throw e;
      return { code: e.code, stdout: e.stdout, stderr: e.stderr };
    }
  };

  before(async () => {
    app = await DesktopApp.launch();
    tool = join(app.home, '.local', 'bin', 'orvane');
    endpointDir = join(app.home, '.orvane', 'runtime');
    await waitFor(async () => (await app.session.execute('return document.readyState;')) === 'complete');
    await waitFor(() => existsSync(join(endpointDir, 'quilora-app.token')) && existsSync(tool), {
      what: 'the endpoint files and the installed tool',
    });
  });
  after(async () => app && (await app.close()));

  it('publishes the endpoint in files only the user can read', () => {
    assert.equal(statSync(endpointDir).mode & 0o777, 0o700);
    for (const name of ['quilora-app.port', 'quilora-app.token']) {
      assert.equal(statSync(join(endpointDir, name)).mode & 0o777, 0o600, name);
    }
    assert.match(readFileSync(join(endpointDir, 'quilora-app.port'), 'utf8'), /^[0-9]+$/);
    assert.match(readFileSync(join(endpointDir, 'quilora-app.token'), 'utf8'), /^[0-9a-f]{64}$/);
  });

  it('installed ~/.local/bin/orvane, which runs and finds the app', async () => {
    assert.equal(statSync(tool).mode & 0o777, 0o755);
    const version = await orvane('--version');
    assert.equal(version.code, 0, version.stderr);
    assert.match(version.stdout, /^orvane /);
    const status = await waitFor(async () => {
      const r = await orvane('status');
      const parsed = JSON.parse(r.stdout);
      return parsed.controlServer.answering ? parsed : null;
    }, { what: 'the control server answering' });
    assert.equal(status.controlServer.tokenAccepted, true);
    assert.equal(String(status.controlServer.port), readFileSync(join(endpointDir, 'quilora-app.port'), 'utf8'));
    // Diagnostic only; the figure belongs in a benchmark, not an assertion.
    console.log(`control round trip (orvane status): ${status.controlServer.roundTripMs} ms`);
  });

  it('delivers `orvane emit` to a listener in the page', async () => {
    assert.equal(await app.listen('app:custom', 'app:switch-panel'), true);
    await app.clearEvents();
    const emitted = await orvane('emit', 'app:custom', '{"a":1}');
    assert.equal(emitted.code, 0, emitted.stderr);
    assert.deepEqual(JSON.parse(emitted.stdout), { ok: true });
    const switched = await orvane('control', 'invoke', '--target', 'switch_panel', '--args', '{"panel":"codes"}');
    assert.equal(switched.code, 0, switched.stderr);
    const events = await waitFor(async () => {
      const got = await app.events();
      return got.length >= 2 ? got : null;
    }, { what: 'the emitted events in the page' });
    assert.deepEqual(events, [
      { event: 'app:custom', payload: { a: 1 } },
      { event: 'app:switch-panel', payload: { panel: 'codes' } },
    ]);
  });

  it('refuses kinds outside the whitelist', async () => {
    const refused = await orvane('control', 'invoke', '--target', 'reload');
    assert.equal(refused.code, 1);
    assert.deepEqual(JSON.parse(refused.stdout), { error: 'quilora daemon 不支持 invoke reload(白名单外)' });
  });

  it('answers "api" only once the page has set the daemon user token', async () => {
    const seen = [];
    const backend = createServer((req, res) => {
      seen.push({ url: req.url, auth: req.headers.authorization });
      res.setHeader('content-type', 'application/json');
      res.end('{"items":[]}');
    });
    await new Promise((resolve) => backend.listen(0, '127.0.0.1', resolve));
    try {
      const before = await orvane('control', 'api', '--method', 'GET', '--path', '/x');
      assert.equal(before.code, 1);
      assert.deepEqual(JSON.parse(before.stdout), { error: '桌面端未登录(无当前用户凭证)' });

      const apiBase = `http://127.0.0.1:${backend.address().port}`;
      assert.deepEqual(await app.invoke('set_daemon_user_token', { token: 'desk-token', apiBase }), { ok: null });
      const forwarded = await orvane('control', 'api', '--method', 'GET', '--path', '/x');
      assert.equal(forwarded.code, 0, forwarded.stderr);
      assert.deepEqual(JSON.parse(forwarded.stdout), { items: [] });
      assert.deepEqual(seen, [{ url: '/api/v1/x', auth: 'Bearer desk-token' }]);

      assert.deepEqual(await app.invoke('set_daemon_user_token', { token: '', apiBase }), { ok: null });
      const withdrawn = await orvane('control', 'api', '--method', 'GET', '--path', '/x');
      assert.deepEqual(JSON.parse(withdrawn.stdout), { error: '桌面端未登录(无当前用户凭证)' });
    } finally {
      backend.close();
    }
  });
});
