import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { clearTokens } from '@/session/tokens';
import { renderPage } from '@/test/render';
import { signInWithScopes } from '@/test/scopes';
import { TestServer, deferred, json } from '@/test/server';
import { ProfilesPage } from './ProfilesPage';

const PROFILES = [
  { id: 'aaaaaaaa-1', keys: { email: 'a@example.com' } },
  { id: 'bbbbbbbb-2', keys: { phone: '+8613900000002' } },
];

function show(): void {
  renderPage([{ path: '/profiles', element: <ProfilesPage /> }], '/profiles');
}

describe('profile page', () => {
  afterEach(() => {
    clearTokens();
  });

  it('keeps late answers for A from landing under B, and splits from B', async () => {
    signInWithScopes(['quilora:profile:read', 'quilora:profile:manage']);
    const slowA = deferred<Response>();
    const s = new TestServer()
      .on('GET /api/v1/quilora/profiles', () => json(PROFILES))
      .on('GET /api/v1/quilora/segments/tags/aaaaaaaa-1', () => slowA.promise)
      .on('GET /api/v1/quilora/segments/tags/bbbbbbbb-2', () => json(['vip']))
      .on('GET /api/v1/quilora/profiles/aaaaaaaa-1', () => json(PROFILES[0]))
      .on('GET /api/v1/quilora/profiles/bbbbbbbb-2', () => json(PROFILES[1]))
      .on('GET /api/v1/quilora/profiles/aaaaaaaa-1/intent', () => json([]))
      .on('GET /api/v1/quilora/profiles/bbbbbbbb-2/intent', () => json([]))
      .on('GET /api/v1/quilora/profiles/aaaaaaaa-1/merges', () =>
        json({ mergedIn: [{ id: 'child-of-a', keys: { email: 'ca@example.com' } }], log: [] }),
      )
      .on('GET /api/v1/quilora/profiles/bbbbbbbb-2/merges', () =>
        json({ mergedIn: [{ id: 'child-of-b', keys: { email: 'cb@example.com' } }], log: [] }),
      )
      .on('POST /api/v1/quilora/profiles/child-of-b/unmerge', () => json({}))
      .install();
    show();
    const list = await screen.findByRole('list', { name: '主画像列表' });
    await userEvent.click(within(list).getByText('a@example.com'));
    await userEvent.click(within(list).getByText('+8613900000002'));
    await userEvent.click(screen.getByRole('tab', { name: '标签·RFM' }));
    expect(await screen.findByRole('list', { name: '画像标签' })).toHaveTextContent('vip');
    // A's tags and merge record come after B was chosen; none of it is shown.
    slowA.resolve(json(['from-a']));
    await userEvent.click(screen.getByRole('tab', { name: '归并轨' }));
    expect(screen.getByText('cb@example.com')).toBeInTheDocument();
    expect(screen.queryByText('ca@example.com')).toBeNull();
    expect(screen.queryByText('from-a')).toBeNull();

    await userEvent.click(screen.getByRole('button', { name: '拆分 child-of-b' }));
    const dialog = await screen.findByRole('dialog');
    expect(dialog).toHaveTextContent('将「cb@example.com」从当前主画像拆出');
    await userEvent.click(within(dialog).getByRole('button', { name: '确认拆分' }));
    expect(await screen.findByText('已拆分,子画像恢复为独立主画像。')).toBeInTheDocument();
    expect(s.sent('/quilora/profiles/child-of-b/unmerge')).toHaveLength(1);
    expect(s.sent('/quilora/profiles/child-of-a/unmerge')).toHaveLength(0);
  });

  it('searches the list and offers no changes to a reader', async () => {
    signInWithScopes(['quilora:profile:read']);
    new TestServer()
      .on('GET /api/v1/quilora/profiles', () => json(PROFILES))
      .on('GET /api/v1/quilora/profiles/aaaaaaaa-1', () =>
        json({ ...PROFILES[0], attrs: { consent: { ad_signals: false } } }),
      )
      .on('GET /api/v1/quilora/profiles/aaaaaaaa-1/intent', () => json([]))
      .on('GET /api/v1/quilora/segments/tags/aaaaaaaa-1', () => json(['R4', 'vip']))
      .on('GET /api/v1/quilora/profiles/aaaaaaaa-1/merges', () => json({ mergedIn: [], log: [] }))
      .install();
    show();
    expect(await screen.findByText('主画像(2)')).toBeInTheDocument();
    const search = screen.getByRole('searchbox', { name: '搜索画像' });
    await userEvent.type(search, 'nobody');
    expect(screen.getByText('没有匹配「nobody」的画像')).toBeInTheDocument();
    await userEvent.clear(search);
    await userEvent.type(search, 'A@EXAMPLE');
    await userEvent.click(screen.getByText('a@example.com'));
    expect(await screen.findByText('已退订 —— 停发广告回灌')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('tab', { name: '标签·RFM' }));
    await waitFor(() => {
      expect(screen.getByRole('list', { name: '画像标签' })).toHaveTextContent('R4');
    });
    expect(screen.queryByRole('button', { name: '打标' })).toBeNull();
    expect(screen.queryByRole('button', { name: /移除标签/ })).toBeNull();
    expect(screen.queryByRole('button', { name: '验证数据质量' })).toBeNull();
  });
});
