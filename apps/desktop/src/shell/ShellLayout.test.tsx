import { act, fireEvent, render, screen, within } from '@testing-library/react';
import i18next from 'i18next';
import { I18nextProvider, initReactI18next } from 'react-i18next';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ReactElement } from 'react';
import nav from '../../public/locales/zh-CN/nav.json';
import { AVATAR_MENU, NAV_GROUPS } from '@/navigation/model';
import { QUILORA_BRAND } from './ConsoleShell';
import type { ShellConfig } from './config';
import type { IdentityApi } from './identity';
import { HOVER_CLOSE_MS, HOVER_OPEN_MS, ShellLayout } from './ShellLayout';
import { WAIT } from '@/test/wait';

const i18n = i18next.createInstance();
void i18n.use(initReactI18next).init({
  lng: 'zh-CN',
  resources: { 'zh-CN': { nav } },
  ns: ['nav'],
  interpolation: { escapeValue: false },
});

function Where(): ReactElement {
  const location = useLocation();
  return <p data-testid="where">{location.pathname + location.search}</p>;
}

function config(
  over: Partial<ShellConfig> = {},
  scopes: readonly string[] = ['quilora:code:read', 'quilora:code:create'],
): ShellConfig {
  return {
    brand: QUILORA_BRAND,
    navGroups: NAV_GROUPS,
    avatarMenu: AVATAR_MENU,
    auth: {
      onAuthChanged: () => () => undefined,
      getUser: () => ({ name: 'demo · operator', username: 'operator' }),
      getSelectedOrgId: () => 'ent-demo',
      logout: () => Promise.resolve(true),
      hasAnyScope: (...s) => s.some((x) => scopes.includes(x)),
    },
    i18nNs: 'nav',
    ...over,
  };
}

function renderShell(cfg: ShellConfig, at = '/issue'): void {
  render(
    <I18nextProvider i18n={i18n}>
      <MemoryRouter initialEntries={[at]}>
        <Routes>
          <Route element={<ShellLayout config={cfg} />}>
            <Route path="*" element={<Where />} />
          </Route>
        </Routes>
      </MemoryRouter>
    </I18nextProvider>,
  );
}

const rail = (): HTMLElement => screen.getByRole('navigation', { name: '主导航' });

afterEach(() => {
  vi.useRealTimers();
});

describe('rail and pop-over', () => {
  it('marks the active group and opens a pop-over 60 ms after hover, closing 220 ms after leaving', () => {
    vi.useFakeTimers();
    renderShell(config());
    const code = within(rail()).getByRole('button', { name: '赋码' });
    expect(code).toHaveAttribute('aria-current', 'page');
    expect(within(rail()).getByRole('button', { name: '总览' })).not.toHaveAttribute(
      'aria-current',
    );

    fireEvent.pointerEnter(code);
    act(() => {
      vi.advanceTimersByTime(HOVER_OPEN_MS - 1);
    });
    expect(screen.queryByRole('navigation', { name: '赋码' })).toBeNull();
    act(() => {
      vi.advanceTimersByTime(1);
    });
    const popover = screen.getByRole('navigation', { name: '赋码' });
    expect(within(popover).getByRole('link', { name: '发码' })).toHaveAttribute(
      'aria-current',
      'page',
    );

    // leaving for the pop-over keeps it open
    fireEvent.pointerLeave(code);
    act(() => {
      vi.advanceTimersByTime(HOVER_CLOSE_MS - 20);
    });
    fireEvent.pointerEnter(popover);
    act(() => {
      vi.advanceTimersByTime(HOVER_CLOSE_MS * 2);
    });
    expect(screen.getByRole('navigation', { name: '赋码' })).toBeInTheDocument();
    fireEvent.pointerLeave(popover);
    act(() => {
      vi.advanceTimersByTime(HOVER_CLOSE_MS);
    });
    act(() => {
      vi.runOnlyPendingTimers();
    });
    expect(screen.queryByRole('navigation', { name: '赋码' })).toBeNull();
  });

  it('Escape closes the pop-over; a group of one item opens none and goes straight to it', () => {
    vi.useFakeTimers();
    renderShell(config());
    fireEvent.click(within(rail()).getByRole('button', { name: '赋码' }));
    expect(screen.getByRole('navigation', { name: '赋码' })).toBeInTheDocument();
    fireEvent.keyDown(window, { key: 'Escape' });
    act(() => {
      vi.runOnlyPendingTimers();
    });
    expect(screen.queryByRole('navigation', { name: '赋码' })).toBeNull();

    const overview = within(rail()).getByRole('button', { name: '总览' });
    fireEvent.pointerEnter(overview);
    fireEvent.click(overview);
    act(() => {
      vi.advanceTimersByTime(1_000);
    });
    expect(screen.queryByRole('navigation', { name: '总览' })).toBeNull();
    expect(screen.getByTestId('where')).toHaveTextContent('/dashboard');
    expect(overview).toHaveAttribute('aria-current', 'page');
    expect(screen.getByRole('navigation', { name: '面包屑' })).toHaveTextContent('总览/运营总览');
  });
  it('a keyboard user lands in the pop-over and Escape brings focus back to the group', async () => {
    renderShell(config());
    const code = within(rail()).getByRole('button', { name: '赋码' });
    code.focus();
    fireEvent.click(code, { detail: 0 });
    const popover = screen.getByRole('navigation', { name: '赋码' });
    await vi.waitFor(() => {
      expect(within(popover).getByRole('link', { name: '发码' })).toHaveFocus();
    }, WAIT);
    fireEvent.keyDown(document.activeElement ?? window, { key: 'Escape' });
    expect(screen.queryByRole('navigation', { name: '赋码' })).toBeNull();
    expect(code).toHaveFocus();
  });
});

describe('avatar menu', () => {
  it('lists change-avatar, the console entries and sign-out, and shows a failed sign-out', async () => {
    const logout = vi.fn(() => Promise.reject(new Error('session lock busy')));
    const identityApi: IdentityApi = {
      getMe: () => Promise.resolve({ displayName: '  张三 ' }),
      savePreset: (url) => Promise.resolve(url),
      upload: () => Promise.resolve('https://img.example/u.png'),
    };
    renderShell(config({ identityApi, auth: { ...config().auth, logout } }));
    const avatar = await within(rail()).findByRole('button', { name: '张三' });
    fireEvent.click(avatar);
    const menu = screen.getByRole('menu', { name: '用户菜单' });
    expect(
      within(menu)
        .getAllByRole('menuitem')
        .map((m) => m.textContent),
    ).toEqual(['更换头像', '个人设置', '仪表盘', '退出登录']);
    fireEvent.click(within(menu).getByRole('menuitem', { name: '退出登录' }));
    expect(await screen.findByText('退出失败，请重试: session lock busy')).toBeInTheDocument();
    expect(logout).toHaveBeenCalledOnce();
  });

  it('ignores an upload over 2 MiB and saves one of exactly 2 MiB', async () => {
    const upload = vi.fn(() => Promise.resolve('https://img.example/u.png'));
    const identityApi: IdentityApi = {
      getMe: () => Promise.resolve({}),
      savePreset: (url) => Promise.resolve(url),
      upload,
    };
    renderShell(config({ identityApi }));
    fireEvent.click(within(rail()).getByRole('button', { name: 'operator' }));
    fireEvent.click(screen.getByRole('menuitem', { name: '更换头像' }));
    const dialog = await screen.findByRole('dialog', { name: '更换头像' });
    fireEvent.click(within(dialog).getByRole('tab', { name: '上传图片' }));
    const save = within(dialog).getByRole('button', { name: '保存' });
    const input = within(dialog).getByTestId('avatar-file-input');
    const file = (size: number): File =>
      new File([new Uint8Array(size)], 'a.png', { type: 'image/png' });

    fireEvent.change(input, { target: { files: [file(2 * 1024 * 1024 + 1)] } });
    expect(save).toBeDisabled();
    fireEvent.change(input, { target: { files: [file(2 * 1024 * 1024)] } });
    expect(save).toBeEnabled();
    fireEvent.click(save);
    await vi.waitFor(() => {
      expect(upload).toHaveBeenCalledOnce();
    }, WAIT);
    await vi.waitFor(() => {
      expect(screen.queryByRole('dialog', { name: '更换头像' })).toBeNull();
    }, WAIT);
  });
});
