/**
 * @vitest-environment happy-dom
 * @vitest-environment-options { "url": "http://127.0.0.1:5113/" }
 */
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { backendOrigin, createApiClient } from '@/api/client';
import { signIn } from '@/session/lifecycle';
import { DEMO_COMPANY, platformServer } from '@/test/platform';
import { createIdentityApi } from './identity';
import { createNotificationAdapter } from './notifications/adapter';
import { fetchReleaseTrain, noticeFor } from './updates';

const platform = platformServer();

// A 1 × 1 PNG.
const PNG = Uint8Array.from(
  atob(
    'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
  ),
  (c) => c.charCodeAt(0),
);

describe.skipIf(platform === null)('shell operations against the local platform server', () => {
  const apiBase = platform?.apiBase ?? '';
  const password = platform?.password ?? '';
  const origin = backendOrigin(apiBase);
  // The administrator's own notifications and avatar: other test files share
  // this server and work as the operator.
  let token = '';
  const request = createApiClient({ baseUrl: origin, tokenProvider: () => Promise.resolve(token) });

  beforeAll(async () => {
    token = (await signIn({ companyName: DEMO_COMPANY, username: 'admin', password }, { apiBase }))
      .accessToken;
  });

  afterAll(async () => {
    await createNotificationAdapter({ request, origin, getAccessToken: () => token }).clear();
  });

  it('reads the user and changes the avatar by preset and by upload', async () => {
    const identity = createIdentityApi(request);
    const me = await identity.getMe();
    expect(me.displayName).toBeTruthy();
    const preset = 'https://img.example/9.x/notionists/png?seed=Mia';
    await expect(identity.savePreset(preset)).resolves.toBe(preset);
    expect((await identity.getMe()).avatarUrl).toBe(preset);

    const uploaded = await identity.upload(new Blob([PNG], { type: 'image/png' }));
    expect(uploaded).toMatch(/\/api\/v1\/avatars\//);
    expect((await identity.getMe()).avatarUrl).toBe(uploaded);
    const picture = await fetch(uploaded);
    expect(picture.headers.get('content-type')).toBe('image/png');
  });

  it('reads the release train and offers the desktop component', async () => {
    const train = await fetchReleaseTrain(origin, token);
    expect(noticeFor(train, 'quilora', null)).toMatchObject({ tier: 'optional' });
    expect(noticeFor(train, 'quilora', '999.0.0')).toBeNull();
    await expect(fetchReleaseTrain(origin, token, 'no-such-channel')).rejects.toThrow(
      'release-train 404',
    );
  });

  it('lists, counts, reads, deletes and clears notifications', async () => {
    const adapter = createNotificationAdapter({ request, origin, getAccessToken: () => token });
    await adapter.clear();
    const create = async (title: string, extra: Record<string, unknown> = {}): Promise<void> => {
      const res = await fetch(`${apiBase}/dev/notifications`, {
        method: 'POST',
        headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
        body: JSON.stringify({
          companyName: DEMO_COMPANY,
          username: 'admin',
          title,
          body: '正文',
          type: 'integrations.sync',
          ...extra,
        }),
      });
      expect(res.status).toBe(201);
    };
    await create('一');
    await create('二', { severity: 'critical', data: { link: '/issue' } });
    await create('三');

    expect(await adapter.unreadCount()).toBe(3);
    const all = await adapter.list({ limit: 100 });
    expect(all.data.map((n) => n.title)).toEqual(['三', '二', '一']);
    expect(all).toMatchObject({ total: 3, unread: 3 });
    expect(all.data[1]).toMatchObject({
      severity: 'critical',
      data: { link: '/issue' },
      isRead: false,
    });
    expect((await adapter.list({ category: 'integrations', limit: 2 })).data).toHaveLength(2);

    const [third, second, first] = all.data;
    await adapter.markRead(third?.id ?? '');
    expect(await adapter.unreadCount()).toBe(2);
    expect((await adapter.list({ unread: true })).data.map((n) => n.title)).toEqual(['二', '一']);
    await adapter.remove(second?.id ?? '');
    await expect(adapter.remove('missing')).rejects.toThrow(/404/);
    await adapter.clear(true);
    expect((await adapter.list()).data.map((n) => n.id)).toEqual([first?.id]);
    await adapter.markAllRead();
    expect(await adapter.unreadCount()).toBe(0);
    await adapter.clear();
    expect((await adapter.list()).total).toBe(0);
  });
});
