// The update pill in the real app: it compares the release train with the
// app's own version, and its upgrade link goes to the system's handler for
// the launcher's scheme while the console stays where it is.

import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { apiRequest, signIn } from '../support/platform.mjs';
import { DesktopApp, waitFor } from './lib/harness.mjs';
import {
  APP_ORIGIN,
  enterPrivateNetwork,
  pagePath,
  signInThroughPage,
  startConsolePlatform,
  waitForConsole,
} from './lib/shared-session.mjs';

enterPrivateNetwork(import.meta.url);

const PASSWORD = 'e2e-upgrade';
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const UPGRADE_LINK = 'orvane-launcher://product/quilora?action=upgrade';
const PILL = "//a[starts-with(@aria-label, '可升级 ')]";

describe('the update pill hands the upgrade to the system', () => {
  let platform;
  let app;
  let adminToken;
  let installed;

  const opened = () =>
    existsSync(join(app.home, 'opened')) ? readFileSync(join(app.home, 'opened'), 'utf8') : '';
  const pill = async () =>
    (await app.session.command('POST', '/elements', { using: 'xpath', value: PILL }))[0]?.[ELEMENT];
  const putTrain = (version) =>
    apiRequest(platform.apiBase, adminToken, '/dev/release-train/stable', {
      method: 'PUT',
      body: {
        train: `e2e-${version}`,
        components: [
          { component: 'quilora', componentType: 'desktop', version, enforcement: 'optional' },
        ],
      },
    });
  // The page's own release-train request has come back (the version query
  // through the bridge answers at once).
  const trainChecked = () =>
    waitFor(
      () =>
        app.session.execute(
          "return performance.getEntriesByType('resource').some((e) => e.name.includes('/platform/release-train/current'));",
        ),
      { what: "the console's release-train check" },
    );

  before(async () => {
    platform = await startConsolePlatform({ password: PASSWORD });
    adminToken = (await signIn(platform.apiBase, { user: 'admin', password: PASSWORD }))
      .access_token;
    app = await DesktopApp.launch();
    installed = (await app.invoke('plugin:app|version')).ok;
    assert.match(installed ?? '', /^\d+\.\d+\.\d+/);
  });
  after(async () => {
    await app?.close();
    await platform?.stop();
  });

  it('shows no pill while the train is at the installed version', async () => {
    await putTrain(installed);
    await signInThroughPage(app, { user: 'operator', password: PASSWORD });
    await waitForConsole(app);
    await trainChecked();
    // Let the answer reach the page's state before looking.
    await sleep(500);
    assert.equal(await pill(), undefined);
  });

  it('offers a newer version after a reload, and its link reaches only the system', async () => {
    const [major, minor] = installed.split('.').map(Number);
    const newer = `${major}.${minor + 1}.0`;
    await putTrain(newer);
    await app.session.command('POST', '/refresh', {});
    await waitForConsole(app);
    const id = await waitFor(pill, { what: 'the update pill' });
    const shown = await app.session.command('GET', `/element/${id}/text`);
    assert.equal(shown.replace(/\s+/g, ' ').trim(), `可升级 ${newer}`);
    const where = await pagePath(app);

    await app.session.command('POST', `/element/${id}/click`, {});
    await waitFor(() => opened() !== '', { what: 'the launcher link at the system handler' });
    assert.equal(opened(), `${UPGRADE_LINK}\n`, 'xdg-open got the link as its one argument');
    assert.ok(
      (await app.session.url()).startsWith(`${APP_ORIGIN}/`),
      'the window stays on the app',
    );
    assert.equal(await pagePath(app), where);

    // The page cannot reach the launcher by itself.
    await app.session.execute('window.location.assign(arguments[0]); return true;', [UPGRADE_LINK]);
    await sleep(1000);
    assert.equal(opened(), `${UPGRADE_LINK}\n`, 'a scripted trip is refused');
    assert.equal(await pagePath(app), where);
  });
});
