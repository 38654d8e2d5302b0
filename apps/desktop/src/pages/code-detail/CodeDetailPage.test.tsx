import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { chooseOption, renderPage } from '@/test/render';
import { TestServer, json } from '@/test/server';
import { CodeDetailPage } from './CodeDetailPage';

const ACTIVE = {
  token: 'TOK1',
  status: 'active',
  resolutionType: 'sku',
  targetRef: 'SKU-1',
  batchId: 'b1',
  segmentPrefix: 'A1',
  createdAt: '2026-01-01T00:00:00Z',
  boundAt: '2026-01-01T00:00:00Z',
  activatedAt: '2026-01-02T00:00:00Z',
};

function setup(code: unknown = ACTIVE): TestServer {
  return new TestServer()
    .on('GET /api/v1/quilora/codes/TOK1', () => json(code))
    .on('GET /api/v1/quilora/codes/TOK1/scans', () =>
      json([
        {
          id: 's1',
          ts: '2026-01-02T00:00:00Z',
          geo: { province: '浙江', city: '杭州' },
          device: { vendor: 'x' },
        },
      ]),
    )
    .on('GET /api/v1/quilora/trace/tokens/TOK1', () =>
      json([{ id: 'n1', stage: 'qc', data: { note: 5 }, ts: '2026-01-03T00:00:00Z' }]),
    )
    .install();
}

function show(token = 'TOK1'): void {
  renderPage(
    [
      { path: '/codes/:token', element: <CodeDetailPage /> },
      { path: '/issue', element: <p>issue page</p> },
    ],
    `/codes/${token}`,
  );
}

describe('code detail', () => {
  it('shows only the way back and the error for an unknown token', async () => {
    new TestServer()
      .on('GET /api/v1/quilora/codes/NOPE', () => json({ message: '码不存在' }, 404))
      .install();
    show('NOPE');
    expect(await screen.findByText(/quilora API 404/)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: /返回发码/ })).toBeInTheDocument();
    expect(screen.queryByRole('heading', { name: '码详情' })).toBeNull();
  });

  it('voids an active code with a required reason', async () => {
    const server = setup();
    server.on('POST /api/v1/quilora/codes/TOK1/void', ({ json: body }) =>
      json({ ...ACTIVE, status: 'void', voidReason: (body() as { reason: string }).reason }),
    );
    show();
    expect(await screen.findByText('已激活 · 改绑被冻结')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: '作废' }));
    const dialog = await screen.findByRole('dialog');
    expect(within(dialog).getByText(/该码已激活,作废后只能新发码替换。/)).toBeInTheDocument();
    const confirm = within(dialog).getByRole('button', { name: '确认作废' });
    expect(confirm).toBeDisabled();
    await userEvent.type(within(dialog).getByLabelText(/作废原因/), '  破损 ');
    await userEvent.click(confirm);
    expect(await screen.findByText('已作废', { selector: '[role=alert] *' })).toBeInTheDocument();
    expect(server.sent('/void')[0]?.json()).toEqual({ reason: '破损' });
    expect(screen.queryByRole('button', { name: '作废' })).toBeNull();
    const events = within(screen.getByRole('list', { name: '时间线' })).getAllByRole('listitem');
    expect(events.at(-1)).toHaveTextContent('已作废');
    expect(
      within(screen.getByRole('list', { name: '状态进度' })).queryByLabelText('已完成'),
    ).toBeNull();
  });

  it('words scans and trace nodes', async () => {
    setup();
    show();
    await userEvent.click(await screen.findByRole('tab', { name: '防伪' }));
    const scans = screen.getByRole('grid', { name: '扫码历史' });
    expect(within(scans).getByText('浙江·杭州')).toBeInTheDocument();
    expect(within(scans).getByText('vendor:x')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('tab', { name: '溯源' }));
    const traceTable = screen.getByRole('grid', { name: '溯源链节点' });
    expect(within(traceTable).getByText('qc')).toBeInTheDocument();
  });

  it('issues a covert code once and checks one', async () => {
    const server = setup();
    server
      .on('POST /api/v1/quilora/covert/assign', () => json({ covert: 'SECRET1234' }))
      .on('POST /api/v1/quilora/covert/verify', () => json({ hasCovert: false, genuine: false }));
    show();
    await userEvent.click(await screen.findByRole('tab', { name: '防伪' }));
    await userEvent.click(screen.getByRole('button', { name: '签发暗码' }));
    const dialog = await screen.findByRole('dialog', { name: '暗码已签发' });
    expect(within(dialog).getByTestId('secret-value')).toHaveTextContent('SECRET1234');
    await userEvent.click(within(dialog).getByRole('button', { name: '我已复制并保存' }));
    await waitFor(() => {
      expect(screen.queryByText('SECRET1234')).toBeNull();
    });
    await userEvent.type(screen.getByLabelText('核验暗码'), ' abc ');
    await userEvent.click(screen.getByRole('button', { name: '核验' }));
    expect(await screen.findByText('本码未设暗码')).toBeInTheDocument();
    expect(server.sent('/covert/verify')[0]?.json()).toEqual({ token: 'TOK1', covert: 'abc' });
  });

  it('records a trace node with a note only when one was typed', async () => {
    const server = setup();
    server.on('POST /api/v1/quilora/trace/nodes', () => json({ id: 'n2' }, 201));
    show();
    await userEvent.click(await screen.findByRole('tab', { name: '溯源' }));
    await chooseOption(/溯源阶段/, '质检(qc)');
    await userEvent.click(screen.getByRole('button', { name: '录节点' }));
    expect(await screen.findByText('已录入溯源节点')).toBeInTheDocument();
    await userEvent.type(screen.getByLabelText('备注(可选)'), ' 合格 ');
    await userEvent.click(screen.getByRole('button', { name: '录节点' }));
    await waitFor(() => {
      expect(server.sent('/trace/nodes')).toHaveLength(2);
    });
    expect(server.sent('/trace/nodes').map((r) => r.json())).toEqual([
      { token: 'TOK1', stage: 'qc' },
      { token: 'TOK1', stage: 'qc', data: { note: '合格' } },
    ]);
  });
});
