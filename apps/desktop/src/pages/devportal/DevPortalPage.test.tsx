import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { renderPage } from '@/test/render';
import { TestServer, deferred, json } from '@/test/server';
import { DevPortalPage } from './DevPortalPage';

const HOOK = { id: 'w1', url: 'https://h.example/a', events: ['scan.created'], status: 'active' };
const KEY = {
  id: 'k1',
  keyPrefix: 'qk_live_abcd',
  mode: 'live',
  scopes: ['quilora:code:read'],
  status: 'active',
  dailyLimit: 100,
  usedToday: 80,
};

function show(): void {
  renderPage([{ path: '/devportal', element: <DevPortalPage /> }], '/devportal');
}

describe('developer portal', () => {
  it('shows a new secret at once, even when the reload after it fails', async () => {
    let keyLoads = 0;
    const server = new TestServer()
      .on('GET /api/v1/quilora/publishable-keys', () => json([]))
      .on('GET /api/v1/quilora/devportal/webhooks', () => json([]))
      .on('GET /api/v1/quilora/devportal/api-keys', () => {
        keyLoads += 1;
        return keyLoads === 1 ? json([KEY]) : json({ message: 'down' }, 503);
      })
      .on('POST /api/v1/quilora/devportal/api-keys', () =>
        json({ ...KEY, id: 'k2', key: 'qk_live_THE-ONLY-COPY' }, 201),
      )
      .install();
    show();
    // 80 of 100: amber.
    const bar = await screen.findByRole('progressbar', { name: '今日用量 80/100' });
    expect(bar).toHaveAttribute('data-tone', 'warning');
    await userEvent.click(screen.getByRole('button', { name: '签发' }));
    const dialog = await screen.findByRole('dialog', { name: 'API Key 已签发' });
    expect(within(dialog).getByTestId('secret-value')).toHaveTextContent('qk_live_THE-ONLY-COPY');
    await waitFor(() => {
      expect(keyLoads).toBe(2);
    });
    expect(await screen.findAllByText(/quilora API 503/)).not.toHaveLength(0);
    expect(screen.getByTestId('secret-value')).toHaveTextContent('qk_live_THE-ONLY-COPY');
    const sent = server.sent('/devportal/api-keys').find((r) => r.method === 'POST');
    expect(sent?.json()).toEqual({ scopes: ['quilora:code:read'], mode: 'live' });
  });

  it('takes the origin still being typed along when issuing a key', async () => {
    const server = new TestServer()
      .on('GET /api/v1/quilora/publishable-keys', () => json([]))
      .on('GET /api/v1/quilora/devportal/webhooks', () => json([]))
      .on('GET /api/v1/quilora/devportal/api-keys', () => json([]))
      .on('POST /api/v1/quilora/publishable-keys', () =>
        json({ key: 'pk_live_x', keyMasked: 'pk_live_x…', allowedOrigins: [] }, 201),
      )
      .install();
    show();
    await screen.findByText('暂无 publishable key');
    const origins = screen.getByRole('textbox', { name: '允许来源 origins(留空=开放)' });
    await userEvent.type(origins, 'https://a.example{Enter}https://b.example');
    await userEvent.click(screen.getByRole('button', { name: '签发 pk' }));
    await screen.findByRole('dialog', { name: 'Publishable Key 已签发' });
    const sent = server.sent('/publishable-keys').find((r) => r.method === 'POST');
    expect(sent?.json()).toEqual({ allowedOrigins: ['https://a.example', 'https://b.example'] });
  });

  it('keeps the quota dialog and its edit when saving fails, and refuses a negative quota', async () => {
    new TestServer()
      .on('GET /api/v1/quilora/publishable-keys', () => json([]))
      .on('GET /api/v1/quilora/devportal/webhooks', () => json([]))
      .on('GET /api/v1/quilora/devportal/api-keys', () => json([KEY]))
      .on('PUT /api/v1/quilora/devportal/api-keys/k1/quota', () => json({ message: 'nope' }, 500))
      .install();
    show();
    await screen.findByRole('progressbar', { name: '今日用量 80/100' });
    const table = screen.getByRole('grid', { name: 'API Key 列表' });
    await userEvent.click(within(table).getByRole('button', { name: '行操作' }));
    await userEvent.click(await screen.findByRole('menuitem', { name: '设配额' }));
    const dialog = await screen.findByRole('dialog');
    const field = within(dialog).getByRole('spinbutton', { name: /每日配额/ });
    await userEvent.clear(field);
    await userEvent.type(field, '-5');
    expect(within(dialog).getByRole('button', { name: '保存配额' })).toBeDisabled();
    await userEvent.clear(field);
    await userEvent.type(field, '250');
    await userEvent.click(within(dialog).getByRole('button', { name: '保存配额' }));
    expect(await within(dialog).findByText(/quilora API 500/)).toBeInTheDocument();
    expect(field).toHaveValue(250);
    expect(screen.queryByText('每日配额已更新')).toBeNull();
  });

  it('shows only the latest endpoint’s deliveries, eight a page', async () => {
    const late = deferred<Response>();
    const rows = Array.from({ length: 10 }, (_, i) => ({
      id: `d${String(i)}`,
      eventType: 'scan.created',
      attempts: 1,
      status: i === 0 ? 'failed' : 'delivered',
      statusCode: 200,
    }));
    new TestServer()
      .on('GET /api/v1/quilora/publishable-keys', () => json([]))
      .on('GET /api/v1/quilora/devportal/webhooks', () =>
        json([HOOK, { ...HOOK, id: 'w2', url: 'https://h.example/b' }]),
      )
      .on('GET /api/v1/quilora/devportal/api-keys', () => json([]))
      .on('GET /api/v1/quilora/devportal/webhooks/deliveries', (x) =>
        x.url.searchParams.get('endpointId') === 'w1' ? late.promise : json(rows),
      )
      .install();
    show();
    const table = await screen.findByRole('grid', { name: 'Webhook 列表' });
    await within(table).findByText('https://h.example/a');
    const open = async (row: number): Promise<void> => {
      const menu = within(table).getAllByRole('button', { name: '行操作' })[row];
      if (!menu) throw new Error(`no row ${String(row)}`);
      await userEvent.click(menu);
      await userEvent.click(await screen.findByRole('menuitem', { name: '投递记录' }));
    };
    await open(0);
    await userEvent.click(await screen.findByRole('button', { name: '关闭' }));
    await open(1);
    const log = await screen.findByRole('grid', { name: 'webhook 投递记录' });
    await waitFor(() => {
      expect(within(log).getAllByRole('row')).toHaveLength(9);
    });
    late.resolve(json([{ id: 'stale', eventType: 'code.voided', attempts: 9, status: 'failed' }]));
    await userEvent.click(screen.getByRole('button', { name: '第 2 页' }));
    await waitFor(() => {
      expect(within(log).getAllByRole('row')).toHaveLength(3);
    });
    expect(within(log).queryByText('code.voided')).toBeNull();
  });
});
