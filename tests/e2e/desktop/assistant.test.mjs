// The assistant in the real app: with nothing configured the shell offers no
// runtime and the page says so (not the manifest hint); once the settings
// file names a running OpenClaw gateway, the page connects to it from the
// app's origin with its device identity and shows the gateway's agents and
// models. platform-dev and the gateway run in this file's private network.

import assert from 'node:assert/strict';
import { chmodSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { startGateway } from '../../../tools/openclaw/gateway.mjs';
import { DesktopApp, waitFor } from './lib/harness.mjs';
import {
  APP_ORIGIN,
  CONSOLE_API_BASE,
  enterPrivateNetwork,
  signInThroughPage,
  startConsolePlatform,
} from './lib/shared-session.mjs';

enterPrivateNetwork(import.meta.url);

const PASSWORD = 'e2e-assistant';
// The settings file lives in the app's configuration folder under its HOME.
delete process.env.XDG_CONFIG_HOME;

function pageText(app) {
  return app.session.execute('return document.body.innerText;');
}

async function open(app, path) {
  await app.session.execute(
    `history.pushState({}, '', arguments[0]); dispatchEvent(new PopStateEvent('popstate'));`,
    [path],
  );
}

async function pressButton(app, name) {
  const pressed = await app.session.execute(
    `const b = [...document.querySelectorAll('button')].find((x) => x.textContent.trim() === arguments[0]);
     if (b) b.click();
     return Boolean(b);`,
    [name],
  );
  assert.ok(pressed, `a button "${name}"`);
}

describe('the assistant in the desktop app', () => {
  let platform;
  let gateway;
  let app;

  before(async () => {
    platform = await startConsolePlatform({ password: PASSWORD });
    // The gateway takes a while to come up; the app starts meanwhile.
    const starting = startGateway({
      modelBaseUrl: `${CONSOLE_API_BASE}/dev-model/v1`,
      allowedOrigins: [APP_ORIGIN],
    });
    starting.catch(() => undefined);
    app = await DesktopApp.launch();
    gateway = await starting;
    await signInThroughPage(app, { user: 'operator', password: PASSWORD });
  });
  after(async () => {
    await app?.close();
    await gateway?.stop();
    await platform?.stop();
  });

  it('shows its failure view, saying this host has no runtime, when nothing is configured', async () => {
    await open(app, '/agent');
    const text = await waitFor(
      async () => {
        const t = await pageText(app);
        return t.includes('AI 助手启动失败') ? t : null;
      },
      { what: 'the failure view' },
    );
    assert.match(text, /Command get_openclaw_status not found/);
    assert.match(text, /当前宿主未提供 AI 助手运行时/);
    assert.match(text, /orvane-quilora\/assistant\.json/);
    assert.doesNotMatch(text, /manifest 端点未注册/);
  });

  it('connects to the gateway the settings file names', async () => {
    const dir = join(app.home, '.config', 'orvane-quilora');
    mkdirSync(dir, { recursive: true, mode: 0o700 });
    const file = join(dir, 'assistant.json');
    writeFileSync(file, JSON.stringify({ wsUrl: gateway.wsUrl, token: gateway.token }), { mode: 0o600 });
    chmodSync(file, 0o600);
    await pressButton(app, '重试');
    const text = await waitFor(
      async () => {
        const t = await pageText(app);
        return t.includes('已连接') && t.includes('Orvane scripted model') ? t : null;
      },
      { timeout: 90_000, what: 'the connected assistant' },
    );
    assert.match(text, /main/);
    assert.doesNotMatch(text, /AI 助手启动失败/);
  });
});
