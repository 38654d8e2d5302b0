import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { clearTokens } from '@/session/tokens';
import { FakeShell } from '@/test/fakeShell';
import { renderPage } from '@/test/render';
import { signedInWith, signInWithScopes } from '@/test/scopes';
import { json, TestServer } from '@/test/server';
import { AgentPage } from './AgentPage';
import { fixedHost, type OpenclawHost } from './runtime/host';

const APPROVALS = [
  {
    id: 'apr_1',
    tool: 'quilora_issue_codes',
    args: { count: 500, prefix: 'A1' },
    requestedBy: 'AI 助手 · operator',
    createdAt: '2026-12-21T06:00:00Z',
    status: 'pending',
  },
];

function serve(): TestServer {
  return new TestServer()
    .on('GET /api/v1/quilora/agent/tools', () =>
      json([
        {
          name: 'quilora_issue_codes',
          description: '发码',
          scope: 'quilora:code:create',
          write: true,
        },
      ]),
    )
    .on('GET /api/v1/quilora/agent/approvals', (x) =>
      json(x.url.searchParams.get('status') === 'pending' ? APPROVALS : []),
    )
    .on('POST /api/v1/quilora/agent/approvals/apr_1/approve', () => json({}))
    .on('POST /api/v1/quilora/agent/approvals/apr_1/reject', () => json({}))
    .install();
}

// A host whose runtime never comes up: the gate's views, without a gateway.
function failingHost(message: string): OpenclawHost {
  return {
    ...fixedHost({ ws_url: 'ws://127.0.0.1:1', token: 't' }),
    getStatus: () => Promise.reject(new Error(message)),
  };
}

async function openQueue(): Promise<HTMLElement> {
  await userEvent.click(screen.getByRole('tab', { name: '审批队列' }));
  return screen.findByRole('grid', { name: 'AI 写操作审批队列' });
}

describe('the approval queue', () => {
  afterEach(() => {
    clearTokens();
  });

  it('offers approve and reject with quilora:agent:approve, and sends the decision', async () => {
    signInWithScopes(['quilora:agent:act', 'quilora:agent:approve']);
    const server = serve();
    renderPage([{ path: '/agent', element: <AgentPage host={failingHost('x')} /> }], '/agent');
    const table = await openQueue();
    expect(await within(table).findByText('将发码 500 个(号段 A1)')).toBeInTheDocument();
    expect(within(table).getByText('号段')).toBeInTheDocument();
    expect(screen.getByRole('list', { name: 'AI 助手已注册工具目录' })).toHaveTextContent(
      '写(需审批)',
    );

    await userEvent.click(within(table).getByRole('button', { name: '批准并执行' }));
    const dialog = await screen.findByRole('dialog');
    expect(dialog).toHaveTextContent('批准后将立即执行并全程审计(ADR-016),不可撤销。');
    await userEvent.click(within(dialog).getByRole('button', { name: '批准执行' }));
    expect(await screen.findByText('已批准并执行:将发码 500 个(号段 A1)')).toBeInTheDocument();
    expect(server.sent('/approvals/apr_1/approve')).toHaveLength(1);

    await userEvent.click(within(table).getByRole('button', { name: '驳回' }));
    const ask = await screen.findByRole('dialog');
    const confirm = within(ask).getByRole('button', { name: '确认驳回' });
    expect(confirm).toBeDisabled();
    await userEvent.type(within(ask).getByRole('textbox'), '数量不对');
    await userEvent.click(confirm);
    await waitFor(() => {
      expect(server.sent('/approvals/apr_1/reject')).toHaveLength(1);
    });
    expect(server.sent('/approvals/apr_1/reject')[0]?.json()).toEqual({ reason: '数量不对' });
  });

  it('stays read-only without quilora:agent:approve', async () => {
    signInWithScopes(['quilora:agent:act']);
    serve();
    renderPage([{ path: '/agent', element: <AgentPage host={failingHost('x')} /> }], '/agent');
    const table = await openQueue();
    expect(await within(table).findByText('将发码 500 个(号段 A1)')).toBeInTheDocument();
    expect(within(table).queryByRole('button', { name: '批准并执行' })).toBeNull();
    expect(within(table).queryByRole('button', { name: '驳回' })).toBeNull();
    expect(within(table).getByText('仅可查看')).toBeInTheDocument();
  });
});

describe('the runtime gate', () => {
  signedInWith(['quilora:agent:act']);

  it('tells a shell without the runtime commands apart from a missing manifest', async () => {
    serve();
    new FakeShell().install();
    renderPage([{ path: '/agent', element: <AgentPage /> }], '/agent');
    const alert = await screen.findByRole('alert');
    expect(alert).toHaveTextContent('AI 助手启动失败');
    expect(alert).toHaveTextContent('当前宿主未提供 AI 助手运行时');
    expect(alert).toHaveTextContent('~/.config/orvane-quilora/assistant.json');
    expect(alert).not.toHaveTextContent('manifest 端点未注册');
  });

  it.each([
    ['GET /runtime/manifest → 404', 'manifest 端点未注册或无可用版本'],
    ['connect ECONNREFUSED 127.0.0.1:4200', '连接被拒'],
  ])('shows the hint for "%s"', async (error, hint) => {
    serve();
    renderPage([{ path: '/agent', element: <AgentPage host={failingHost(error)} /> }], '/agent');
    const alert = await screen.findByRole('alert');
    expect(alert).toHaveTextContent(error);
    expect(alert).toHaveTextContent(hint);
  });

  it('starts an idle runtime, shows the download progress and retries after a failure', async () => {
    serve();
    let progress: ((p: { phase: string; downloaded: number; total: number }) => void) | undefined;
    let starts = 0;
    let finish: (() => void) | undefined;
    const host: OpenclawHost = {
      ...fixedHost({ ws_url: 'ws://127.0.0.1:1', token: 't' }),
      getStatus: () => Promise.resolve('idle'),
      startRuntime: () => {
        starts += 1;
        if (starts === 1) return Promise.reject(new Error('disk full'));
        return new Promise<void>((resolve) => {
          finish = resolve;
        });
      },
      getEndpoint: () => Promise.resolve(null),
      onDownloadProgress: (h) => {
        progress = h;
        return Promise.resolve(() => undefined);
      },
    };
    renderPage([{ path: '/agent', element: <AgentPage host={host} /> }], '/agent');
    const alert = await screen.findByRole('alert');
    expect(alert).toHaveTextContent('disk full');
    await userEvent.click(within(alert).getByRole('button', { name: '重试' }));
    expect(await screen.findByText('AI 助手准备中')).toBeInTheDocument();
    expect(screen.getByText('首次启动正在下载与初始化 openclaw runtime…')).toBeInTheDocument();
    progress?.({ phase: 'downloading', downloaded: 5_242_880, total: 10_485_760 });
    expect(await screen.findByText('下载中 50%')).toBeInTheDocument();
    expect(screen.getByText('5.0 / 10.0 MB')).toBeInTheDocument();
    expect(starts).toBe(2);
    finish?.();
  });
});
