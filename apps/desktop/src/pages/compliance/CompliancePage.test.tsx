import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { renderPage } from '@/test/render';
import { TestServer, json } from '@/test/server';
import { CompliancePage } from './CompliancePage';

function entries(n: number): unknown[] {
  return Array.from({ length: n }, (_, i) => ({
    id: `su${String(i)}`,
    identifierType: i % 2 === 0 ? 'email' : 'phone',
    identifierValue:
      i % 2 === 0 ? `user${String(i)}@example.com` : `1380000${String(i).padStart(4, '0')}`,
    scope: 'all',
    reason: i === 0 ? '投诉' : null,
    ts: '2026-03-01T08:05:09Z',
  }));
}

function setup(list: () => Response = () => json(entries(17))): TestServer {
  return new TestServer().on('GET /api/v1/quilora/suppression', list).install();
}

function show(): void {
  renderPage([{ path: '/compliance', element: <CompliancePage /> }], '/compliance');
}

const table = (): HTMLElement => screen.getByRole('grid', { name: '抑制名单' });
const bodyRows = (): HTMLElement[] => within(table()).getAllByRole('row').slice(1);

describe('compliance page', () => {
  it('lists eight a page, searches ignoring letter case and starts again at page 1', async () => {
    setup();
    show();
    expect(screen.getByText('加载抑制名单…')).toBeInTheDocument();
    expect(await screen.findByText('抑制名单(17)')).toBeInTheDocument();
    expect(bodyRows()).toHaveLength(8);
    expect(screen.getByRole('button', { name: '第 3 页' })).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: '第 3 页' }));
    expect(bodyRows()).toHaveLength(1);
    expect(within(table()).getByText('user16@example.com')).toBeInTheDocument();

    const search = screen.getByRole('searchbox', { name: '搜索抑制名单标识' });
    // Nine e-mail identifiers match: two pages, shown from the first again.
    await userEvent.type(search, 'EXAMPLE.COM');
    expect(bodyRows()).toHaveLength(8);
    expect(within(table()).getByText('user0@example.com')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '第 2 页' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: '第 3 页' })).toBeNull();
    await userEvent.clear(search);
    await userEvent.type(search, 'nobody');
    expect(await screen.findByText('无匹配标识')).toBeInTheDocument();
    expect(screen.getByText('换个邮箱/手机关键词再试。')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: '清除搜索' }));
    expect(bodyRows()).toHaveLength(8);
    expect(within(table()).getByText('user0@example.com')).toHaveAttribute(
      'title',
      '范围:all\n原因:投诉',
    );
  });

  it('shows the empty list and a failed load in the alert', async () => {
    const server = setup(() => json([]));
    show();
    expect(await screen.findByText('名单为空')).toBeInTheDocument();
    expect(screen.getByText('抑制名单(0)')).toBeInTheDocument();
    server.on('GET /api/v1/quilora/suppression', () => json({ message: 'down' }, 503));
    await userEvent.click(screen.getByRole('button', { name: '刷新' }));
    expect(await screen.findByText(/quilora API 503/)).toBeInTheDocument();
  });

  it('adds identifiers for a consumer, keeps the reason and reloads', async () => {
    const server = setup(() => json([]));
    server.on('POST /api/v1/quilora/suppression/opt-out', () => json({ suppressed: 2 }));
    show();
    await screen.findByText('名单为空');
    const add = screen.getByRole('button', { name: '加入抑制名单' });
    await userEvent.type(screen.getByLabelText('原因(可选)'), ' 来电 ');
    expect(add).toBeDisabled();
    await userEvent.type(screen.getByLabelText('邮箱'), '  a@example.com ');
    await userEvent.type(screen.getByLabelText('手机'), '13800000000');
    expect(add).toBeEnabled();
    await userEvent.click(add);
    expect(await screen.findByText('已退订 2 个标识(此后回灌/触达将跳过)')).toBeInTheDocument();
    expect(server.sent('/opt-out')[0]?.json()).toEqual({
      email: 'a@example.com',
      phone: '13800000000',
      reason: '来电',
    });
    expect(screen.getByLabelText('邮箱')).toHaveValue('');
    expect(screen.getByLabelText('手机')).toHaveValue('');
    expect(screen.getByLabelText('原因(可选)')).toHaveValue(' 来电 ');
    await waitFor(() => {
      expect(server.sent('/quilora/suppression')).toHaveLength(2);
    });
  });

  it('shows a refused opt-out in the alert and keeps what was typed', async () => {
    const server = setup(() => json([]));
    server.on('POST /api/v1/quilora/suppression/opt-out', () =>
      json({ message: '邮箱格式不正确: x' }, 400),
    );
    show();
    await screen.findByText('名单为空');
    await userEvent.type(screen.getByLabelText('邮箱'), 'x');
    await userEvent.click(screen.getByRole('button', { name: '加入抑制名单' }));
    expect(await screen.findByText(/quilora API 400/)).toBeInTheDocument();
    expect(screen.getByLabelText('邮箱')).toHaveValue('x');
  });

  it('lifts a suppression only with a reason, which goes to the trail', async () => {
    const server = setup(() => json(entries(1)));
    server.on('DELETE /api/v1/quilora/suppression/su0', () => json({}));
    show();
    await screen.findByText('user0@example.com');
    await userEvent.click(within(table()).getByRole('button', { name: '行操作' }));
    await userEvent.click(await screen.findByRole('menuitem', { name: '解除抑制' }));
    const dialog = await screen.findByRole('dialog');
    expect(
      within(dialog).getByText(
        '将把 user0@example.com 移出抑制名单,此后回灌/触达会重新包含该标识。请确认已获得对方明确同意。',
      ),
    ).toBeInTheDocument();
    const confirm = within(dialog).getByRole('button', { name: '解除抑制' });
    await userEvent.type(within(dialog).getByLabelText(/解除原因\(合规留痕\)/), '   ');
    expect(confirm).toBeDisabled();
    await userEvent.type(within(dialog).getByLabelText(/解除原因\(合规留痕\)/), '重新同意');
    await userEvent.click(confirm);
    expect(
      await screen.findByText('已解除抑制 user0@example.com(此后回灌/触达会重新包含该标识)'),
    ).toBeInTheDocument();
    expect(server.sent('/suppression/su0')[0]?.url.searchParams.get('reason')).toBe('重新同意');
    await waitFor(() => {
      expect(server.sent('/quilora/suppression')).toHaveLength(2);
    });
  });
});
