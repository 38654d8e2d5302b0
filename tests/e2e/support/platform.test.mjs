// Checks the shared helper against the real server: the other suites rely on it.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { test } from 'node:test';

import { apiRequest, createNotification, signIn, startPlatform } from './platform.mjs';

test('starts a server, signs in, sees a notification arrive on the stream, stops', async () => {
  const platform = await startPlatform({ password: 'helper-pw', allowOrigins: ['http://localhost:7777'] });
  try {
    assert.match(platform.apiBase, /^http:\/\/127\.0\.0\.1:\d+\/api\/v1$/);
    const viewer = await signIn(platform.apiBase, { user: 'viewer', password: 'helper-pw' });
    assert.equal(viewer.org_id, 'ent-demo');
    assert.ok(viewer.scopes.includes('launcher:quilora:read'));
    await assert.rejects(signIn(platform.apiBase, { user: 'viewer', password: 'wrong' }), (e) => e.status === 401);

    const me = await apiRequest(platform.apiBase, viewer.access_token, '/users/me');
    assert.equal(me.username, 'viewer');

    // The extra origin is allowed with credentials.
    const cors = await fetch(`${platform.apiBase}/users/me`, {
      headers: { Origin: 'http://localhost:7777', Authorization: `Bearer ${viewer.access_token}` },
    });
    assert.equal(cors.headers.get('access-control-allow-origin'), 'http://localhost:7777');

    const abort = new AbortController();
    const stream = await fetch(
      `${platform.apiBase}/notifications/stream?access_token=${encodeURIComponent(viewer.access_token)}`,
      { signal: abort.signal },
    );
    assert.equal(stream.status, 200);
    const reader = stream.body.getReader();
    const admin = await signIn(platform.apiBase, { user: 'admin', password: 'helper-pw' });
    const created = await createNotification(platform.apiBase, admin.access_token, {
      username: 'viewer',
      title: 'from the helper test',
      body: 'b',
      type: 'system.test',
    });
    let text = '';
    const decoder = new TextDecoder();
    while (!text.includes(created.id)) {
      const { value, done } = await reader.read();
      assert.ok(!done, 'the stream ended early');
      text += decoder.decode(value);
    }
    abort.abort();
    assert.match(text, /"kind":"notification"/);
  } finally {
    await platform.stop();
  }
  assert.ok(!existsSync(platform.dataDir), 'the fresh data folder is removed at stop');
});
