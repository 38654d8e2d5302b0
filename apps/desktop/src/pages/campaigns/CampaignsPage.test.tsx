import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { clearTokens, storeTokens } from '@/session/tokens';
import { makeJwt } from '@/test/jwt';
import { renderPage } from '@/test/render';
import { TestServer, json } from '@/test/server';
import { CampaignsPage } from './CampaignsPage';

function signIn(scopes: string[]): void {
  storeTokens(
    {
      accessToken: makeJwt({ sub: 'ann', scopes }),
      refreshToken: 'r',
      idToken: '',
      expiresAt: Date.now() + 3_600_000,
      orgId: 'org-1',
      scopes,
    },
    undefined,
    false,
  );
}

const READ = 'quilora:campaign:read';
const MANAGE = 'quilora:campaign:manage';
const APPROVE = 'quilora:campaign:approve';

const campaign = (status: string, name = '春季抽奖') => ({
  id: `c-${status}`,
  name,
  type: 'coupon',
  status,
  needsApproval: status === 'pending_approval',
  reward: { kind: 'coupon', discountType: 'percent', value: 15, threshold: 100 },
  rules: { region: { allow: ['US', 'GB'] } },
});

function server(list: unknown[]): TestServer {
  return new TestServer()
    .on('GET /api/v1/quilora/campaigns', () => json(list))
    .on('GET /api/v1/quilora/campaigns/playbooks', () => json([]))
    .on('GET /api/v1/quilora/segments', () => json({ message: 'nope' }, 404))
    .install();
}

const show = (): void => {
  renderPage([{ path: '/campaigns', element: <CampaignsPage /> }], '/campaigns');
};
const table = (): HTMLElement => screen.getByRole('grid', { name: '营销活动列表' });

describe('campaign page', () => {
  afterEach(() => {
    clearTokens();
  });

  it('keeps the edit drawer open with the error when saving fails, and closes it once saved', async () => {
    signIn([READ, MANAGE]);
    let refuse = true;
    const s = server([campaign('draft')]).on('PUT /api/v1/quilora/campaigns/c-draft', () =>
      refuse ? json({ message: '活动已上线' }, 409) : json({}),
    );
    show();
    const row = await within(await screen.findByRole('grid')).findByRole('row', {
      name: /春季抽奖/,
    });
    expect(within(row).getByText('15% 折扣(满100)')).toBeTruthy();
    await userEvent.click(within(row).getByRole('button', { name: '行操作' }));
    await userEvent.click(await screen.findByRole('menuitem', { name: '编辑' }));
    const drawer = await screen.findByRole('dialog', { name: '编辑活动' });
    const name = within(drawer).getByRole('textbox', { name: '名称' });
    expect(within(drawer).getByRole('textbox', { name: /允许的 ISO 国家码/ })).toHaveValue(
      'US, GB',
    );
    await userEvent.clear(name);
    await userEvent.paste(' 改过的名字 ');
    await userEvent.click(within(drawer).getByRole('button', { name: '保存' }));
    await within(drawer).findByText(/quilora API 409/);
    expect(screen.getByRole('dialog', { name: '编辑活动' })).toBeTruthy();
    expect(name).toHaveValue(' 改过的名字 ');
    expect(screen.queryByText('活动已更新')).toBeNull();

    refuse = false;
    await userEvent.click(within(drawer).getByRole('button', { name: '保存' }));
    await screen.findByText('活动已更新');
    await waitFor(() => {
      expect(screen.queryByRole('dialog', { name: '编辑活动' })).toBeNull();
    });
    const sent = s.sent('/quilora/campaigns/c-draft').at(-1);
    expect(JSON.parse(String(sent?.body))).toEqual({
      name: '改过的名字',
      reward: { kind: 'coupon', discountType: 'percent', value: 15, threshold: 100 },
      rules: { region: { allow: ['US', 'GB'] } },
    });
    // The page renders the create form and the drawer's form at once: slow on a busy
    // machine, so it keeps the suite's two-minute bound (a tighter one of its own ran out).
  });

  it('offers approval only with the approval scope and reports it', async () => {
    signIn([READ, MANAGE]);
    server([campaign('pending_approval'), campaign('active', '进行中的券')]);
    show();
    await within(await screen.findByRole('grid')).findByRole('row', { name: /春季抽奖/ });
    expect(within(table()).queryByRole('button', { name: '审批通过' })).toBeNull();
    expect(within(table()).getByRole('button', { name: '暂停' })).toBeTruthy();
  });

  it('approves with the scope, and shows a refusal in the notice bar', async () => {
    signIn([READ, APPROVE]);
    const s = server([campaign('pending_approval')]).on(
      'POST /api/v1/quilora/campaigns/c-pending_approval/approve',
      () => json({ message: '不能审批自己创建的活动' }, 403),
    );
    show();
    const row = await within(await screen.findByRole('grid')).findByRole('row', {
      name: /春季抽奖/,
    });
    await userEvent.click(within(row).getByRole('button', { name: '审批通过' }));
    expect((await screen.findByRole('alert')).textContent).toMatch(
      /quilora API 403: .*不能审批自己创建的活动/,
    );
    expect(s.sent('/quilora/campaigns/c-pending_approval/approve')).toHaveLength(1);
    // Without the manage scope there is nothing to pause or end.
    expect(within(table()).queryByRole('button', { name: '暂停' })).toBeNull();
  });
});
