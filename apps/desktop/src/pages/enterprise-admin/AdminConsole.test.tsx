import { screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { makeScopeContext } from '@/auth/scopes';
import { json, TestServer } from '@/test/server';
import { ADMIN_PAGES } from './pages';
import { renderConsole } from './testing';

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('administration console', () => {
  it('shows only "noPermission" in the rail when nothing is visible', async () => {
    renderConsole({ scopes: makeScopeContext([], [], false) });
    expect(await screen.findByText('您无权访问企业管理')).toBeInTheDocument();
  });

  it('opens the overview, and a tile switches to its page', async () => {
    new TestServer()
      .on('GET /api/v1/enterprises/ent-1/users', () => json([{ id: 'u1' }]))
      .on('GET /api/v1/seller/shops', () => json({ total: 0 }))
      .on('GET /api/v1/enterprise-admin/shop-membership', () => json([]))
      .on('GET /api/v1/enterprise-admin/permission-requests', () => json({}, 501))
      .on('GET /api/v1/enterprises/ent-1/roles', () => json([]))
      .on('GET /api/v1/departments', () => json([]))
      .install();
    renderConsole();
    await screen.findByRole('heading', { name: '概览' });
    expect(screen.getByRole('button', { name: '概览' })).toHaveAttribute('aria-current', 'page');
    await screen.findByText('权限申请功能待接入');
    await userEvent.click(screen.getByRole('button', { name: /无角色成员/ }));
    await screen.findByRole('heading', { name: '成员' });
    expect(screen.getByRole('button', { name: '成员' })).toHaveAttribute('aria-current', 'page');
  });

  it('a page that throws is contained and logged; the rail keeps working', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const original = ADMIN_PAGES.overview;
    const Broken = (): never => {
      throw new Error('kaputt');
    };
    ADMIN_PAGES.overview = Broken as unknown as typeof original;
    new TestServer().install();
    try {
      renderConsole({ scopes: makeScopeContext([], [], true) });
      await screen.findByText('页面渲染失败');
      expect(screen.getByText('kaputt')).toBeInTheDocument();
      expect(error).toHaveBeenCalledWith('[AdminConsole] page render failed', expect.any(Error));
      await userEvent.click(screen.getByRole('button', { name: '权限申请' }));
      expect(screen.getByRole('button', { name: '权限申请' })).toHaveAttribute(
        'aria-current',
        'page',
      );
      expect(screen.queryByText('kaputt')).toBeNull();
    } finally {
      ADMIN_PAGES.overview = original;
    }
  });
});
