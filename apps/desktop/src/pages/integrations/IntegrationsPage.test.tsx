import { screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderPage } from '@/test/render';
import { TestServer, json } from '@/test/server';
import { IntegrationsPage } from './IntegrationsPage';

const CONNECTIONS = [
  {
    id: 'i1',
    platform: 'shopify',
    shopDomain: 'a.myshopify.com',
    status: 'connected',
    credentialRef: 'app:1',
  },
  { id: 'i2', platform: 'woo', shopDomain: 'shop.example.com', status: 'connected' },
];
const ALLOWED = [
  { id: 'a1', domain: 'manual.example', source: 'manual', createdAt: '2026-03-01T08:00:00Z' },
  { id: 'a2', domain: 'site.example', source: 'site', createdAt: '2026-03-01T08:00:00Z' },
];

function server(): TestServer {
  return new TestServer()
    .on('GET /api/v1/quilora/integrations', () => json(CONNECTIONS))
    .on('GET /api/v1/quilora/allowlist', () => json(ALLOWED));
}

function show(): void {
  renderPage([{ path: '/integrations', element: <IntegrationsPage /> }], '/integrations');
}

afterEach(() => {
  vi.restoreAllMocks();
});

async function removeFromAllowlist(domain: string): Promise<void> {
  const table = await screen.findByRole('grid', { name: '扫码目的地白名单' });
  const row = within(table).getByText(domain).closest('tr');
  if (!row) throw new Error('no row');
  await userEvent.click(within(row).getByRole('button', { name: '行操作' }));
  await userEvent.click(await screen.findByRole('menuitem', { name: '移出白名单' }));
  await userEvent.click(await screen.findByRole('button', { name: '移出' }));
}

describe('integrations page', () => {
  it('marks a connection without credentials as a placeholder and raises the alert', async () => {
    server().install();
    show();
    expect(await screen.findByText('部分连接为「仅登记」,未走 App 授权')).toBeInTheDocument();
    const table = screen.getByRole('grid', { name: '已配置连接列表' });
    const rows = within(table).getAllByRole('row').slice(1);
    expect(within(rows[0] as HTMLElement).queryByText('占位')).toBeNull();
    expect(within(rows[1] as HTMLElement).getByText('占位')).toBeInTheDocument();
    expect(
      screen.getByText('已连接 2 个店铺。到体验编辑器定义验真/保修/复购块,发布后自动在店铺生效。'),
    ).toBeInTheDocument();
  });

  it('registers a WooCommerce shop only with a domain, sent trimmed', async () => {
    const s = server()
      .on('POST /api/v1/quilora/integrations', () => json({ id: 'i3' }, 201))
      .install();
    show();
    await userEvent.click(await screen.findByRole('button', { name: 'WooCommerce' }));
    const add = screen.getByRole('button', { name: '添加连接' });
    expect(add).toBeDisabled();
    await userEvent.type(screen.getByRole('textbox', { name: '店铺域名' }), '  new.example.com ');
    await userEvent.click(add);
    await screen.findByText('连接已添加(默认未连接)');
    expect(
      s
        .sent('/quilora/integrations')
        .find((r) => r.method === 'POST')
        ?.json(),
    ).toEqual({
      platform: 'woo',
      shopDomain: 'new.example.com',
    });
  });

  it('opens an install address only when it is safe', async () => {
    let url = 'javascript:alert(1)';
    server()
      .on('GET /api/v1/quilora/apps/shopify/install', () => json({ url }))
      .install();
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    show();
    await userEvent.type(
      await screen.findByRole('textbox', { name: '店铺域名' }),
      'x.myshopify.com',
    );
    const install = screen.getByRole('button', { name: /一键安装 App/ });
    await userEvent.click(install);
    expect(await screen.findByText('授权地址不是可信的 https 地址,未打开')).toBeInTheDocument();
    expect(open).not.toHaveBeenCalled();
    url = 'https://x.myshopify.com/admin/oauth/authorize?client_id=1';
    await userEvent.click(install);
    await screen.findByText('已打开授权页;完成安装后回到此页刷新即见「已连接」');
    expect(open).toHaveBeenCalledWith(url, '_blank', 'noopener,noreferrer');
  });

  it('a removal answered 404 counts as done, a 500 is reported; synchronised entries stay', async () => {
    let status = 500;
    server()
      .on('DELETE /api/v1/quilora/allowlist/manual.example', () => json({ message: 'x' }, status))
      .install();
    show();
    await removeFromAllowlist('manual.example');
    expect(await screen.findByText(/quilora API 500/)).toBeInTheDocument();
    expect(screen.queryByText('已移出:manual.example')).toBeNull();
    status = 404;
    await removeFromAllowlist('manual.example');
    expect(await screen.findByText('已移出:manual.example')).toBeInTheDocument();

    const table = screen.getByRole('grid', { name: '扫码目的地白名单' });
    const site = within(table).getByText('site.example').closest('tr');
    if (!site) throw new Error('no row');
    await userEvent.click(within(site).getByRole('button', { name: '行操作' }));
    expect(await screen.findByRole('menuitem', { name: '移出白名单' })).toHaveAttribute(
      'aria-disabled',
      'true',
    );
  });

  it('adds an allowlist domain trimmed and in lower case', async () => {
    const s = server()
      .on('POST /api/v1/quilora/allowlist', () => json({ domain: 'docs.example.com' }, 201))
      .install();
    show();
    await userEvent.type(
      await screen.findByRole('textbox', { name: '添加域名(手工)' }),
      ' Docs.Example.COM ',
    );
    const card = screen.getByRole('region', { name: '扫码目的地白名单' });
    await userEvent.click(within(card).getByRole('button', { name: '添加' }));
    await screen.findByText('已加入白名单:docs.example.com');
    expect(
      s
        .sent('/quilora/allowlist')
        .find((r) => r.method === 'POST')
        ?.json(),
    ).toEqual({
      domain: 'docs.example.com',
    });
  });
});
