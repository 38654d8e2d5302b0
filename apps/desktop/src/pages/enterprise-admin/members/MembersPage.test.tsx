import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { makeScopeContext } from '@/auth/scopes';
import { json, TestServer } from '@/test/server';
import { renderConsole } from '../testing';
import { directScopesToSave } from './DirectScopesDrawer';

const ROLES = [
  {
    id: 'r-owner',
    name: 'owner',
    label: '所有者',
    scopes: ['quilora:code:read', 'quilora:code:create'],
    isSystem: true,
  },
  { id: 'r-viewer', name: 'viewer', label: '观察员', scopes: ['quilora:code:read'] },
];

function world(
  direct: () => Response = () => json({ scopes: ['quilora:code:read', 'connect:inbox:read'] }),
) {
  return new TestServer()
    .on('GET /api/v1/enterprises/ent-1/users', () =>
      json([
        {
          id: 'u1',
          name: '张三',
          username: 'zhang',
          primaryEmail: 'z@x.cn',
          roles: ['owner'],
          logtoUserId: 'l1',
        },
        { id: 'u2', name: '', username: '', primaryEmail: 'new@x.cn', activated: false },
        { id: 'u3', name: '李四', primaryEmail: '', activated: false },
      ]),
    )
    .on('GET /api/v1/enterprises/ent-1/roles', () => json(ROLES))
    .on('GET /api/v1/departments', () => json([]))
    .on('GET /api/v1/enterprises/ent-1/members/u1/direct-scopes', direct)
    .on(
      'PUT /api/v1/enterprises/ent-1/members/u1/direct-scopes',
      () => new Response(null, { status: 204 }),
    )
    .on('POST /api/v1/enterprises/ent-1/invitations', () => json({ id: 'inv' }, 201))
    .install();
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('members page', () => {
  it('invites with the trimmed email and chosen roles, refusing an address without "@"', async () => {
    const server = world();
    renderConsole({ page: 'members' });
    await screen.findByText('张三');
    await userEvent.click(screen.getByRole('button', { name: '邀请成员' }));
    const dialog = await screen.findByRole('dialog');
    await userEvent.type(within(dialog).getByLabelText('邮箱'), 'nobody');
    await userEvent.click(within(dialog).getByRole('button', { name: '发送邀请' }));
    await within(dialog).findByText('请输入有效的邮箱地址');
    expect(server.sent('/invitations')).toHaveLength(0);
    await userEvent.clear(within(dialog).getByLabelText('邮箱'));
    await userEvent.type(within(dialog).getByLabelText('邮箱'), '  a@b.cn ');
    await userEvent.click(within(dialog).getByRole('checkbox', { name: '观察员' }));
    await userEvent.click(within(dialog).getByRole('button', { name: '发送邀请' }));
    await waitFor(() => {
      expect(screen.queryByRole('dialog')).toBeNull();
    });
    expect(server.sent('/invitations')[0]?.json()).toEqual({
      email: 'a@b.cn',
      roleIds: ['r-viewer'],
    });
  });

  it('a batch invite drops selected members without an email and reports them', async () => {
    const server = world();
    renderConsole({ page: 'members' });
    await screen.findByText('张三');
    expect(screen.getByRole('checkbox', { name: /选择 张三/ })).toBeDisabled();
    await userEvent.click(screen.getByRole('checkbox', { name: '选择全部待激活成员' }));
    await userEvent.click(screen.getByRole('button', { name: '批量邀请(2)' }));
    await screen.findByText('已发送 1 封邀请,跳过无邮箱 1 人,失败 0 封');
    expect(server.sent('/invitations').map((r) => r.json())).toEqual([
      { email: 'new@x.cn', roleIds: [] },
    ]);
  });

  it('a failed direct-scope read shows the error and keeps saving off', async () => {
    world(() => json({ message: '暂时不可用' }, 500));
    renderConsole({ page: 'members' });
    await screen.findByText('张三');
    await userEvent.click(screen.getByRole('button', { name: '行操作' }));
    await userEvent.click(await screen.findByRole('menuitem', { name: '额外权限' }));
    await screen.findByText(/额外权限加载失败/, {}, { timeout: 20_000 });
    expect(screen.getByRole('button', { name: '保存额外权限' })).toBeDisabled();
  });

  it('saving extra scopes sends stored grants that roles also give back unchanged', async () => {
    const server = world();
    renderConsole({ page: 'members' });
    await screen.findByText('张三');
    await userEvent.click(screen.getByRole('button', { name: '行操作' }));
    await userEvent.click(await screen.findByRole('menuitem', { name: '额外权限' }));
    const save = await screen.findByRole('button', { name: '保存额外权限' });
    await waitFor(() => {
      expect(save).toBeEnabled();
    });
    await userEvent.click(save);
    await screen.findByText('额外权限已保存,成员重新登录后生效');
    const body = server
      .sent('/direct-scopes')
      .find((r) => r.method === 'PUT')
      ?.json() as { scopes: string[] };
    expect(body.scopes.sort()).toEqual(['connect:inbox:read', 'quilora:code:read']);
  });

  it('without an enterprise only the empty state shows and nothing is requested', async () => {
    const server = world();
    renderConsole({
      page: 'members',
      enterpriseId: null,
      scopes: makeScopeContext(['shared:team:read'], [], true),
    });
    await screen.findByText('尚未选择企业');
    expect(server.requests).toHaveLength(0);
  });
});

describe('extra scopes to save', () => {
  it('keeps stored role-overlapping scopes and adds the edited ones', () => {
    expect(directScopesToSave(['a', 'b', 'c'], ['a'], ['c', 'd']).sort()).toEqual(['a', 'c', 'd']);
    expect(directScopesToSave(['a'], ['a'], [])).toEqual(['a']);
  });
});
