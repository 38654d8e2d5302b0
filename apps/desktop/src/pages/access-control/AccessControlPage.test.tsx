import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { clearTokens } from '@/session/tokens';
import { renderPage } from '@/test/render';
import { signInWithScopes } from '@/test/scopes';
import { TestServer, json } from '@/test/server';
import { AccessControlPage } from './AccessControlPage';

const MANAGE = ['quilora:accesscontrol:read', 'quilora:accesscontrol:manage'];

const strict = {
  enabled: true,
  template: 'strict',
  denyAction: { mode: 'block', cloakUrl: '' },
  strategies: {
    ipValidation: { enabled: true, blockSuspiciousIps: true, blockHosting: true },
    deviceValidation: { enabled: true, allowMobile: true, allowDesktop: false },
    visitLimits: { enabled: true, maxVisits: 5 },
  },
};

function server(): TestServer {
  return new TestServer()
    .on('GET /api/v1/quilora/access-control/policy', () =>
      json({
        policy: {
          enabled: true,
          template: 'custom',
          denyAction: { mode: 'block', cloakUrl: '' },
          strategies: { ipValidation: { enabled: true, blockSuspiciousIps: true } },
        },
        rulesetId: 'rs_gate_1',
      }),
    )
    .on('GET /api/v1/quilora/access-control/templates', () => json({ strict, relaxed: strict }))
    .on('GET /api/v1/quilora/access-control/blocklist', () =>
      json([
        { id: 'b1', startIp: 3355509251, endIp: 3355509251, enterpriseId: 'ent', label: '刷量' },
        { id: 'b2', start: '2001:db8::', end: '2001:db8::ffff:ffff', label: '基线' },
      ]),
    )
    .on('GET /api/v1/quilora/access-control/blocklist/stats', () => json({ count: 2 }))
    .on('GET /api/v1/quilora/allowlist', () => json([{ id: 'a', domain: 'shop.example' }]))
    .on('POST /api/v1/quilora/access-control/simulate', () =>
      json({ outcome: { kind: 'allow' }, dims: { 'visitor.visitCount': 1 } }),
    )
    .on('POST /api/v1/quilora/access-control/blocklist', () => json({ id: 'b3' }))
    .install();
}

function show(): void {
  renderPage([{ path: '/access-control', element: <AccessControlPage /> }], '/access-control');
}

afterEach(() => {
  clearTokens();
});

describe('access gate page', () => {
  it('shows ranges with unsigned numbers and keeps baseline entries', async () => {
    signInWithScopes(MANAGE);
    server();
    show();
    const table = await screen.findByRole('grid', { name: 'IP 黑名单区间' });
    expect(await within(table).findByText('200.1.2.3 – 200.1.2.3')).toBeInTheDocument();
    expect(within(table).getByText('2001:db8:: – 2001:db8::ffff:ffff')).toBeInTheDocument();
    const rows = within(table).getAllByRole('row');
    expect(within(rows[1] as HTMLElement).getByRole('button', { name: '移除' })).toBeEnabled();
    expect(within(rows[2] as HTMLElement).queryByRole('button', { name: '移除' })).toBeNull();
    expect(within(rows[2] as HTMLElement).getByText('平台基线')).toBeInTheDocument();
    expect(screen.getByText('2 条')).toBeInTheDocument();
    expect(screen.getByText('rs_gate_1')).toBeInTheDocument();
  });

  it('applies a template to the working copy only and tests with the visit count at least 1', async () => {
    signInWithScopes(MANAGE);
    const s = server();
    show();
    await screen.findByRole('switch', { name: '启用门禁' });
    expect(screen.queryByRole('switch', { name: '允许桌面' })).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: '严格' }));
    expect(await screen.findByText('已套用「严格」模板,记得保存。')).toBeInTheDocument();
    expect(screen.getByRole('switch', { name: '允许桌面' })).not.toBeChecked();
    // Nothing was saved.
    expect(s.requests.filter((r) => r.method === 'PUT')).toHaveLength(0);

    // A group switched off hides its settings and keeps them for saving.
    await userEvent.click(screen.getByRole('switch', { name: '设备' }));
    expect(screen.queryByRole('switch', { name: '允许桌面' })).toBeNull();

    const visits = screen.getByRole('spinbutton', { name: '访问次数' });
    await userEvent.clear(visits);
    await userEvent.type(visits, '0');
    await userEvent.click(screen.getByRole('button', { name: '模拟判定' }));
    expect(await screen.findByText('兜底放行')).toBeInTheDocument();
    expect(s.sent('/access-control/simulate')[0]?.json()).toMatchObject({
      visitCount: 1,
      geo: { country: 'US', timezone: 'America/Los_Angeles' },
    });
  });

  it('refuses a malformed range before sending and sends a good one trimmed', async () => {
    signInWithScopes(MANAGE);
    const s = server();
    show();
    const range = await screen.findByRole('textbox', { name: '区间' });
    await userEvent.type(range, '1.2.3');
    expect(screen.getByText('格式非法(CIDR 或单 IP)')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: '加入黑名单' }));
    expect(
      await screen.findByText('IP 区间格式非法(支持 CIDR「10.0.0.0/8」或单 IP「1.2.3.4」)。'),
    ).toBeInTheDocument();
    expect(s.sent('/access-control/blocklist').filter((r) => r.method === 'POST')).toHaveLength(0);
    await userEvent.clear(range);
    await userEvent.type(range, '  10.0.0.0/8 ');
    await userEvent.click(screen.getByRole('button', { name: '加入黑名单' }));
    expect(await screen.findByText('已加入黑名单。')).toBeInTheDocument();
    const posted = s.sent('/access-control/blocklist').filter((r) => r.method === 'POST');
    expect(posted[0]?.json()).toEqual({ start: '10.0.0.0/8' });
    await waitFor(() => {
      expect(range).toHaveValue('');
    });
  });

  it('offers no save to an operator without the configure scope', async () => {
    signInWithScopes(['quilora:accesscontrol:read']);
    server();
    show();
    await screen.findByRole('switch', { name: '启用门禁' });
    expect(screen.getByRole('button', { name: '保存并发布门禁' })).toBeDisabled();
    expect(screen.getByRole('button', { name: '加入黑名单' })).toBeDisabled();
  });
});
