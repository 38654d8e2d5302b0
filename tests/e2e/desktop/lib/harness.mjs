// Starts WebKitWebDriver with a private HOME and session directory, and
// through it the real app; helpers to reach the page's bridge.

import { spawn, execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { Session } from './webdriver.mjs';

const work = process.env.ORVANE_E2E_WORK ?? '/tmp';

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Polls until check() gives a truthy value or the time is up.
export async function waitFor(check, { timeout = 30000, interval = 100, what = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch (e) {
      last = e;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
    await sleep(interval);
  }
}

// An executable shell script.
function script(path, text) {
  writeFileSync(path, `#!/bin/sh\n${text}\n`);
  chmodSync(path, 0o755);
  return path;
}

export class DesktopApp {
  // The app runs through a wrapper that records its exit status in
  // <home>/exit-status, with <home>/bin first on PATH: there a stand-in
  // xdg-open writes what it was asked to open to <home>/opened.
  static async launch() {
    const app = process.env.ORVANE_APP;
    if (!app) throw new Error('ORVANE_APP is not set; start the tests through ./run');
    const home = mkdtempSync(join(work, 'home-'));
    const runtimeDir = join(home, 'session-runtime');
    mkdirSync(runtimeDir, { recursive: true, mode: 0o700 });
    mkdirSync(join(home, 'bin'));
    script(join(home, 'bin', 'xdg-open'), `printf '%s\\n' "$*" >>"${home}/opened"`);
    const wrapper = script(join(home, 'app'), `"${app}" "$@"\necho $? >"${home}/exit-status"`);
    const port = await freePort();
    const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
      env: { ...process.env, HOME: home, ORVANE_SESSION_RUNTIME_DIR: runtimeDir, PATH: `${join(home, 'bin')}:${process.env.PATH}` },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let driverLog = '';
    driver.stderr.on('data', (d) => (driverLog += d));
    const base = `http://127.0.0.1:${port}`;
    await waitFor(async () => (await fetch(`${base}/status`)).ok, { what: 'WebKitWebDriver' });
    const started = Date.now();
    const session = await Session.create(base, {
      browserName: 'orvane-quilora-console',
      'webkitgtk:browserOptions': { binary: wrapper, args: ['--automation'] },
    });
    await session.setScriptTimeout(30000);
    const self = new DesktopApp(driver, session, home, runtimeDir, started);
    self.driverLog = () => driverLog;
    return self;
  }

  constructor(driver, session, home, runtimeDir, started) {
    this.driver = driver;
    this.session = session;
    this.home = home;
    this.runtimeDir = runtimeDir;
    this.started = started;
  }

  // Calls the bridge from the page: {ok: value} or {error: message, isError}.
  invoke(command, args) {
    return this.session.executeAsync(
      `const [command, args, done] = arguments;
       window.__ORVANE_SHELL__.invoke(command, args).then(
         (value) => done({ ok: value === undefined ? null : value }),
         (e) => done({ error: e && e.message, isError: e instanceof Error }));`,
      [command, args ?? {}],
    );
  }

  // Subscribes in the page; events collect in window.__orvaneEvents.
  async listen(...events) {
    return this.session.executeAsync(
      `const [names, done] = arguments;
       window.__orvaneEvents = window.__orvaneEvents || [];
       Promise.all(names.map((n) => window.__ORVANE_SHELL__.listen(n, (e) => window.__orvaneEvents.push(e))))
         .then(() => done(true), (e) => done(String(e && e.message)));`,
      [events],
    );
  }

  events() {
    return this.session.execute('return window.__orvaneEvents || [];');
  }

  clearEvents() {
    return this.session.execute('window.__orvaneEvents = []; return true;');
  }

  fetch(path) {
    return this.session.executeAsync(
      `const [path, done] = arguments;
       fetch(path).then(async (r) => done({ status: r.status, type: r.headers.get('content-type'), text: await r.text() }),
                        (e) => done({ error: String(e) }));`,
      [path],
    );
  }

  // The display's pixels inside the given rectangle: how many colours.
  screenColours(rect) {
    const file = join(this.home, `shot-${Date.now()}.png`);
    execFileSync('import', ['-window', 'root', '-crop', `${rect.width}x${rect.height}+${rect.x}+${rect.y}`, file]);
    const colours = Number(execFileSync('convert', [file, '-format', '%k', 'info:']).toString().trim());
    return { file, colours };
  }

  // Ends the session, which closes the app's window; the app then exits.
  async endSession() {
    try {
      await this.session.delete();
    } catch {
      // the app may be gone already
    }
  }

  async close() {
    await this.endSession();
    this.driver.kill();
    await new Promise((resolve) => (this.driver.exitCode !== null ? resolve() : this.driver.once('exit', resolve)));
    // The app's web processes may still be writing their storage for a moment.
    const deadline = Date.now() + 30000;
    while (!existsSync(join(this.home, 'exit-status')) && Date.now() < deadline) {
      await sleep(100);
    }
    rmSync(this.home, { recursive: true, force: true, maxRetries: 50, retryDelay: 100 });
  }
}
