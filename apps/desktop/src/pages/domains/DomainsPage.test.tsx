import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderPage } from '@/test/render';
import { TestServer, json } from '@/test/server';
import { DomainsPage } from './DomainsPage';

const BASE = { cnameTarget: 'edge.example', verifyToken: 'quilora-verify=abc' };

function show(): ReturnType<typeof renderPage> {
  return renderPage([{ path: '/domains', element: <DomainsPage /> }], '/domains');
}

afterEach(() => {
  vi.useRealTimers();
});

describe('custom domains', () => {
  it('polls every 8 s while a domain settles, stops when none does, and leaves no timer behind', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const states = [
      [{ id: 'd1', hostname: 'a.example', status: 'verifying', tlsStatus: 'pending', ...BASE }],
      [{ id: 'd1', hostname: 'a.example', status: 'active', tlsStatus: 'verifying', ...BASE }],
      [{ id: 'd1', hostname: 'a.example', status: 'active', tlsStatus: 'active', ...BASE }],
    ];
    let loads = 0;
    const server = new TestServer()
      .on('GET /api/v1/quilora/domains', () => json(states[Math.min(loads++, 2)]))
      .install();
    const { unmount } = show();
    await screen.findAllByText('验证中');
    expect(screen.getByRole('region', { name: 'DNS 配置引导' })).toBeInTheDocument();
    expect(screen.getByLabelText('等待 DNS 传播 / 签发证书')).toBeInTheDocument();

    await vi.advanceTimersByTimeAsync(8000);
    await screen.findByText('已生效');
    // Active but its certificate still under way: still polled, no DNS guide.
    expect(screen.queryByRole('region', { name: 'DNS 配置引导' })).toBeNull();
    expect(screen.getByLabelText('TLS 签发中')).toBeInTheDocument();

    await vi.advanceTimersByTimeAsync(8000);
    await screen.findByText('已签发');
    expect(screen.queryByLabelText('TLS 签发中')).toBeNull();
    await vi.advanceTimersByTimeAsync(40_000);
    expect(server.sent('/quilora/domains')).toHaveLength(3);

    // A settling list again, then the page is left: nothing more is asked.
    states[2] = states[0] ?? [];
    await userEvent.click(screen.getByRole('button', { name: /^刷新$/ }));
    await screen.findAllByText('验证中');
    const asked = server.sent('/quilora/domains').length;
    unmount();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(server.sent('/quilora/domains')).toHaveLength(asked);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('an errored domain is guided with its TXT row and no waiting note; deleting it warns of re-verification', async () => {
    const server = new TestServer()
      .on('GET /api/v1/quilora/domains', () =>
        json([
          { id: 'd1', hostname: 'live.example', status: 'active', tlsStatus: 'active', ...BASE },
          {
            id: 'd2',
            hostname: 'bad.example',
            status: 'error',
            tlsStatus: 'error',
            verifyToken: 't1',
          },
        ]),
      )
      .on('DELETE /api/v1/quilora/domains/d1', () => json({ message: 'busy' }, 500))
      .install();
    show();
    const guide = await screen.findByRole('region', { name: 'DNS 配置引导' });
    expect(within(guide).getByText('bad.example')).toBeInTheDocument();
    expect(within(guide).queryByText('live.example')).toBeNull();
    expect(within(guide).getByText('_quilora-verify')).toBeInTheDocument();
    expect(within(guide).queryByText('CNAME')).toBeNull();
    expect(within(guide).queryByLabelText('等待 DNS 传播 / 签发证书')).toBeNull();

    const table = screen.getByRole('grid', { name: '白标域名列表' });
    await userEvent.click(
      within(table).getAllByRole('button', { name: '删除域名' })[0] as HTMLElement,
    );
    const dialog = await screen.findByRole('dialog');
    expect(dialog).toHaveTextContent('该域名已生效,删除后将立即中断');
    await userEvent.click(within(dialog).getByRole('button', { name: '删除' }));
    expect(await screen.findByText(/quilora API 500/)).toBeInTheDocument();
    await waitFor(() => {
      expect(within(table).getAllByRole('button', { name: '刷新 TLS' })[0]).not.toBeDisabled();
    });
    expect(server.sent('/quilora/domains/d1')).toHaveLength(1);
  });

  it('adds a trimmed host name; a blank one cannot be added', async () => {
    const server = new TestServer()
      .on('GET /api/v1/quilora/domains', () => json([]))
      .on('POST /api/v1/quilora/domains', () => json({ id: 'd9' }, 201))
      .install();
    show();
    await screen.findByText('暂无白标域名');
    const add = screen.getByRole('button', { name: '添加' });
    const field = screen.getByRole('textbox', { name: /域名\(如/ });
    await userEvent.type(field, '   ');
    expect(add).toBeDisabled();
    await userEvent.type(field, ' go.brand.example {Enter}');
    await screen.findByText('已添加域名 go.brand.example,按引导配置 DNS 后验证');
    expect(
      server
        .sent('/quilora/domains')
        .find((r) => r.method === 'POST')
        ?.json(),
    ).toEqual({
      hostname: 'go.brand.example',
    });
    expect(field).toHaveValue('');
  });
});
