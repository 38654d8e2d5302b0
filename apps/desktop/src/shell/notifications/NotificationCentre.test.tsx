import { fireEvent, render, screen, within } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { describe, expect, it, vi } from 'vitest';
import type { ReactElement } from 'react';
import { AVATAR_MENU, NAV_GROUPS } from '@/navigation/model';
import { QUILORA_BRAND } from '../ConsoleShell';
import type { ShellConfig } from '../config';
import { ShellLayout } from '../ShellLayout';
import type { Notification, NotificationAdapter } from './types';
import { WAIT } from '@/test/wait';

const at = new Date().toISOString();
const LIST: Notification[] = [
  {
    id: 'n1',
    title: '库存预警',
    body: '号段 A1 余量不足',
    type: 'quilora.segment',
    severity: 'critical',
    isRead: false,
    createdAt: at,
    data: { url: 'https://docs.example/segments', segment: 'A1' },
  },
  {
    id: 'n2',
    title: '导出完成',
    body: '可下载',
    type: 'system.export',
    isRead: false,
    createdAt: at,
    data: { link: '/issue' },
  },
  { id: 'n3', title: '欢迎', body: '演示数据', type: 'system', isRead: true, createdAt: at },
];

function Where(): ReactElement {
  const location = useLocation();
  return <p data-testid="where">{location.pathname}</p>;
}

function setup(): { adapter: NotificationAdapter; calls: string[] } {
  const calls: string[] = [];
  const record = (what: string) => () => {
    calls.push(what);
    return Promise.resolve();
  };
  const adapter: NotificationAdapter = {
    list: (o) => {
      calls.push(`list ${String(o?.limit)}`);
      return Promise.resolve({ data: LIST.map((n) => ({ ...n })), total: 3, unread: 2 });
    },
    unreadCount: () => Promise.resolve(2),
    markRead: (id) => record(`read ${id}`)(),
    markAllRead: record('read all'),
    remove: (id) => record(`remove ${id}`)(),
    clear: (onlyRead) => record(onlyRead ? 'clear read' : 'clear')(),
  };
  const config: ShellConfig = {
    brand: QUILORA_BRAND,
    navGroups: NAV_GROUPS,
    avatarMenu: AVATAR_MENU,
    auth: {
      onAuthChanged: () => () => undefined,
      getUser: () => null,
      getSelectedOrgId: () => null,
      logout: () => Promise.resolve(true),
      hasAnyScope: () => true,
    },
    notifications: { adapter },
  };
  render(
    <MemoryRouter initialEntries={['/dashboard']}>
      <Routes>
        <Route element={<ShellLayout config={config} />}>
          <Route path="*" element={<Where />} />
        </Route>
      </Routes>
    </MemoryRouter>,
  );
  return { adapter, calls };
}

async function openCentre(): Promise<HTMLElement> {
  fireEvent.click(screen.getByRole('button', { name: '通知' }));
  const popover = await screen.findByRole('dialog', { name: '消息' });
  fireEvent.click(within(popover).getByRole('button', { name: '查看全部 →' }));
  const centre = await screen.findByRole('dialog', { name: '消息中心' });
  await within(centre).findByRole('button', { name: /^未读 库存预警/ });
  return centre;
}

describe('notification centre', () => {
  it('counts its filters, opens a detail with only safe links, and works through the list', async () => {
    const { calls } = setup();
    const centre = await openCentre();
    expect(calls).toContain('list 100');
    const tabs = within(centre).getByRole('tablist', { name: '筛选' });
    expect(
      within(tabs)
        .getAllByRole('tab')
        .map((t) => t.textContent),
    ).toEqual(['全部 3', '未读 2', '预警 1']);
    expect(within(centre).getByTestId('centre-unread')).toHaveTextContent('2 未读');

    fireEvent.click(within(centre).getByRole('button', { name: /^未读 库存预警/ }));
    const detail = within(centre).getByRole('article', { name: '库存预警' });
    expect(within(detail).getByText('segment')).toBeInTheDocument();
    expect(within(detail).queryByText('url')).toBeNull();
    const go = within(detail).getByRole('link', { name: '前往处理' });
    expect(go).toHaveAttribute('href', 'https://docs.example/segments');
    expect(go).toHaveAttribute('target', '_blank');
    expect(go).toHaveAttribute('rel', 'noopener noreferrer');
    expect(within(detail).queryByRole('button', { name: '查看详情' })).toBeNull();
    expect(calls).toContain('read n1');
    expect(within(centre).getByTestId('centre-unread')).toHaveTextContent('1 未读');
    // opening it again lowers nothing
    fireEvent.click(within(centre).getByRole('button', { name: /^库存预警/ }));
    expect(calls.filter((c) => c === 'read n1')).toHaveLength(1);
    expect(within(centre).getByTestId('centre-unread')).toHaveTextContent('1 未读');

    fireEvent.click(within(tabs).getByRole('tab', { name: '预警 1' }));
    expect(within(centre).getAllByRole('button', { name: /^删除 / })).toHaveLength(1);
    fireEvent.click(within(tabs).getByRole('tab', { name: /^全部/ }));

    fireEvent.click(within(centre).getByRole('button', { name: '删除 导出完成' }));
    await vi.waitFor(() => {
      expect(within(centre).queryByRole('button', { name: '删除 导出完成' })).toBeNull();
    }, WAIT);
    expect(within(centre).getByTestId('centre-unread')).toHaveTextContent('已全部读完');

    fireEvent.click(within(centre).getByRole('button', { name: '清除已读' }));
    await within(centre).findByText('暂无消息');
    expect(calls).toEqual(expect.arrayContaining(['remove n2', 'clear read']));
    expect(within(centre).getByRole('button', { name: '清空' })).toBeDisabled();
  });

  it('"前往处理" to a console path navigates there and closes the centre', async () => {
    setup();
    const centre = await openCentre();
    fireEvent.click(within(centre).getByRole('button', { name: /^未读 导出完成/ }));
    fireEvent.click(within(centre).getByRole('link', { name: '前往处理' }));
    expect(screen.getByTestId('where')).toHaveTextContent('/issue');
    await vi.waitFor(() => {
      expect(screen.queryByRole('dialog', { name: '消息中心' })).toBeNull();
    }, WAIT);
  });
});
