import { screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { makeScopeContext } from '@/auth/scopes';
import { json, TestServer } from '@/test/server';
import { renderConsole } from '../testing';

afterEach(() => {
  vi.unstubAllGlobals();
});

function world() {
  return new TestServer()
    .on('GET /api/v1/seller/shops', () =>
      json({
        data: [{ id: 's1', name: '天猫旗舰店', platformName: '天猫', marketplace: 'CN' }],
        total: 1,
      }),
    )
    .on('GET /api/v1/enterprises/ent-1/roles', () =>
      json([{ id: 'r1', name: 'viewer', label: '观察员' }]),
    )
    .on('GET /api/v1/enterprise-admin/permission-requests', (x) =>
      x.url.searchParams.get('mine') === '1'
        ? json([
            {
              id: 'p1',
              targetType: 'shop',
              targetIds: ['a', 'b', 'c'],
              requestedPermission: 'read',
              state: 'pending',
            },
          ])
        : json([]),
    )
    .on('POST /api/v1/enterprise-admin/permission-requests', () => json({ id: 'p2' }, 201))
    .install();
}

describe('permission requests page', () => {
  it('a member without "shared:team:manage" sees only the submit and mine tabs', async () => {
    const server = world();
    renderConsole({ page: 'requests', scopes: makeScopeContext(['shared:team:read'], [], true) });
    await screen.findByRole('tab', { name: '提交申请' });
    expect(screen.getByRole('tab', { name: '我的申请' })).toBeInTheDocument();
    expect(screen.queryByRole('tab', { name: '审批队列' })).toBeNull();
    await userEvent.click(screen.getByRole('tab', { name: '我的申请' }));
    await screen.findByText('店铺 · 3 项');
    expect(
      server.sent('/permission-requests').every((r) => r.url.searchParams.get('mine') === '1'),
    ).toBe(true);
  });

  it('submits the chosen targets with the trimmed reason and clears them', async () => {
    const server = world();
    renderConsole({ page: 'requests' });
    const box = await screen.findByRole('checkbox', { name: /天猫旗舰店/ });
    const submit = screen.getAllByRole('button', { name: '提交申请' }).at(-1);
    expect(submit).toBeDisabled();
    await userEvent.click(box);
    await userEvent.type(screen.getByLabelText('申请理由'), '  看数据 ');
    await userEvent.click(
      screen.getAllByRole('button', { name: '提交申请' }).at(-1) as HTMLElement,
    );
    await screen.findByText('已提交 1 项申请,请等待审批');
    const sent = server.sent('/permission-requests').find((r) => r.method === 'POST');
    expect(sent?.json()).toEqual({
      targetType: 'shop',
      targetIds: ['s1'],
      requestedPermission: 'read',
      reason: '看数据',
    });
    expect(screen.getByRole('checkbox', { name: /天猫旗舰店/ })).not.toBeChecked();
    // Switching the type clears the success line.
    await userEvent.click(
      within(screen.getByRole('group', { name: '申请对象' })).getByRole('button', { name: /模块/ }),
    );
    expect(screen.queryByText('已提交 1 项申请,请等待审批')).toBeNull();
    expect(screen.queryByRole('checkbox', { name: /平台/ })).toBeNull();
  });
});
