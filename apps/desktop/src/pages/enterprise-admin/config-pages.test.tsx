import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { makeScopeContext } from '@/auth/scopes';
import { json, TestServer } from '@/test/server';
import { renderConsole } from './testing';

const SCOPES = makeScopeContext(
  [
    'shared:settings:manage',
    'shared:integrations:manage',
    'shared:audit:read',
    'shared:credential:manage',
    'shared:cloud-account:manage',
  ],
  ['owner'],
  true,
);

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('single sign-on page', () => {
  it('an edit without a typed secret leaves the secret out; a new connection without one is refused', async () => {
    const server = new TestServer()
      .on('GET /api/v1/sso', () =>
        json([
          {
            id: 's1',
            name: '公司 IdP',
            provider: 'oidc',
            isEnabled: true,
            enforceLogin: false,
            config: { issuer: 'https://idp.example', clientId: 'c1', hasClientSecret: true },
          },
        ]),
      )
      .on('PATCH /api/v1/sso/s1', () => json({}))
      .install();
    renderConsole({ page: 'sso', scopes: SCOPES });
    const table = await screen.findByRole('grid', { name: '单点登录' });
    await within(table).findByText('公司 IdP');
    await userEvent.click(within(table).getByRole('button', { name: '行操作' }));
    await userEvent.click(await screen.findByRole('menuitem', { name: '编辑' }));
    const drawer = await screen.findByRole('dialog');
    await userEvent.click(within(drawer).getByRole('button', { name: '保存' }));
    await waitFor(() => {
      expect(server.sent('/sso/s1')).toHaveLength(1);
    });
    const body = server.sent('/sso/s1')[0]?.json() as { config: Record<string, unknown> };
    expect(body.config).toEqual({ issuer: 'https://idp.example', clientId: 'c1' });

    await userEvent.click(await screen.findByRole('button', { name: '新建连接' }));
    const fresh = await screen.findByRole('dialog');
    await userEvent.type(within(fresh).getByLabelText(/连接名称/), 'n');
    await userEvent.type(within(fresh).getByLabelText(/Issuer/), 'https://i');
    await userEvent.type(within(fresh).getByLabelText(/Client ID/), 'c');
    await userEvent.click(within(fresh).getByRole('button', { name: '创建' }));
    await within(fresh).findByText('新建 OIDC 连接需要填写 Client Secret');
    expect(server.sent('/sso').filter((e) => e.method === 'POST')).toHaveLength(0);
  });
});

describe('notification preferences page', () => {
  it('a failed save shows its message and keeps every pending change', async () => {
    const server = new TestServer()
      .on('GET /api/v1/notifications/catalog', () =>
        json([
          {
            eventType: 'cloud.balance_low',
            domain: 'cloud',
            title: '云账号余额不足',
            severity: 'warning',
            defaultChannels: ['inapp'],
          },
        ]),
      )
      .on('GET /api/v1/notifications/preferences', () => json([]))
      .on('GET /api/v1/notifications/quiet-hours', () => json(null))
      .on('PUT /api/v1/notifications/preferences', () => json({ message: '保存失败了' }, 500))
      .install();
    renderConsole({ page: 'notifications', scopes: SCOPES });
    const inapp = await screen.findByRole('switch', { name: '云账号余额不足 站内' });
    await userEvent.click(inapp);
    await userEvent.type(screen.getByLabelText('开始'), '22:00');
    await userEvent.type(screen.getByLabelText('结束'), '07:00');
    await userEvent.click(screen.getByRole('button', { name: '保存 · 2' }));
    await screen.findByText('保存失败了');
    // The quiet hours were not sent after the switches failed; both stay pending.
    expect(
      server.sent('/notifications/quiet-hours').filter((e) => e.method === 'PUT'),
    ).toHaveLength(0);
    expect(screen.getByRole('button', { name: '保存 · 2' })).toBeEnabled();
  });
});

describe('integrations page', () => {
  it('a failed removal is shown and the provider stays configured', async () => {
    new TestServer()
      .on('GET /api/v1/integrations/settings', () =>
        json([
          { provider: 'feishu', platformFallback: true },
          { provider: 'dingtalk', configured: true, appId: 'ding', hasSecret: true },
          { provider: 'wecom' },
        ]),
      )
      .on('DELETE /api/v1/integrations/settings/dingtalk', () => json({ message: '无法移除' }, 500))
      .install();
    renderConsole({ page: 'integrations', scopes: SCOPES });
    await userEvent.click(await screen.findByRole('button', { name: '移除' }));
    const dialog = await screen.findByRole('dialog');
    await userEvent.click(within(dialog).getByRole('button', { name: '移除' }));
    await screen.findByText('无法移除');
    expect(screen.getByText('1/3')).toBeInTheDocument();
  });
});
