import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { renderPage } from '@/test/render';
import { TestServer, json } from '@/test/server';
import { IssuePage } from './IssuePage';

const SEGMENT = { prefix: 'A1', name: '主段', status: 'active', issuedCount: 3 };

function result(n: number, batchId = 'b1'): unknown {
  return {
    batchId,
    count: n,
    seqStart: 1,
    seqEnd: n,
    tokens: Array.from({ length: n }, (_, i) => `TOKEN${String(i).padStart(9, '0')}`),
  };
}

function setup(segments: unknown[] = [SEGMENT]): TestServer {
  return new TestServer()
    .on('GET /api/v1/quilora/codes/segments', () => json(segments))
    .on('GET /api/v1/quilora/codes/batches', () => json([]))
    .on('GET /api/v1/quilora/domains', () => json([]))
    .install();
}

function show(): void {
  renderPage(
    [
      { path: '/issue', element: <IssuePage /> },
      { path: '/codes/:token', element: <p>detail page</p> },
    ],
    '/issue',
  );
}

async function issueButton(): Promise<HTMLElement> {
  return screen.findByRole('button', { name: /生成并设为/ });
}

describe('issuing page', () => {
  beforeEach(() => {
    vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:x');
    vi.spyOn(URL, 'revokeObjectURL').mockReturnValue(undefined);
  });

  it('opens in new-segment mode when there are no segments', async () => {
    setup([]);
    show();
    expect(await screen.findByLabelText('新号段前缀(2 位字母/数字)')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: '管理号段' })).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: '选择已有号段' }));
    const select = screen.getByRole('button', { name: /号段\(分组前缀\)/ });
    expect(select).toBeDisabled();
    expect(select).toHaveTextContent('暂无号段,请新建');
  });

  it('retries a failed issue with the same key and draws a new one after an edit or a success', async () => {
    const server = setup();
    let answer = (): Response => json({ message: 'lost' }, 502);
    server.on('POST /api/v1/quilora/codes/batch', () => answer());
    show();
    await screen.findByRole('button', { name: /A1 · 主段/ });
    await userEvent.type(screen.getByLabelText('件标识(SKU/ASIN/序列等)'), 'SKU-1');
    await userEvent.click(await issueButton());
    expect(await screen.findByText(/quilora API 502/)).toBeInTheDocument();
    await userEvent.click(await issueButton());
    await waitFor(() => {
      expect(server.sent('/codes/batch')).toHaveLength(2);
    });
    const keys = (): unknown[] =>
      server
        .sent('/codes/batch')
        .map((r) => (r.json() as { idempotencyKey: string }).idempotencyKey);
    expect(keys()[1]).toBe(keys()[0]);

    await userEvent.type(screen.getByLabelText('批次名(可选)'), 'x');
    answer = () => json(result(2));
    await userEvent.click(await issueButton());
    expect(await screen.findByText('TOKEN000000000')).toBeInTheDocument();
    await userEvent.click(await issueButton());
    await waitFor(() => {
      expect(server.sent('/codes/batch')).toHaveLength(4);
    });
    expect(new Set(keys()).size).toBe(3);
  });

  it('shows 12 token chips and the rest in the all-tokens drawer', async () => {
    setup().on('POST /api/v1/quilora/codes/batch', () => json(result(13)));
    show();
    await screen.findByRole('button', { name: /A1 · 主段/ });
    await userEvent.type(screen.getByLabelText('件标识(SKU/ASIN/序列等)'), 'SKU-1');
    await userEvent.click(await issueButton());
    const chips = await screen.findByLabelText('本批 token');
    expect(within(chips).getAllByRole('link')).toHaveLength(12);
    await userEvent.click(screen.getByRole('button', { name: '查看全部 13 个' }));
    const drawer = await screen.findByRole('dialog', { name: '全部 token' });
    await userEvent.type(within(drawer).getByLabelText('过滤 token'), ' 00000001 ');
    expect(within(drawer).getByText('命中 4 个')).toBeInTheDocument();
  });

  it('reports a download only after it was handed over, and a failed QR pack by its status', async () => {
    const server = setup().on('POST /api/v1/quilora/codes/batch', () => json(result(1)));
    let release!: () => void;
    const held = new Promise<void>((r) => {
      release = r;
    });
    server.on('GET /api/v1/quilora/codes/batch/b1/export', async () => {
      await held;
      return json({ csv: 'seq,token\r\n' });
    });
    server.on(
      'GET /api/v1/quilora/codes/batch/b1/export-qr',
      () => new Response('boom', { status: 500 }),
    );
    const click = vi
      .spyOn(HTMLAnchorElement.prototype, 'click')
      .mockImplementation(() => undefined);
    show();
    await screen.findByRole('button', { name: /A1 · 主段/ });
    await userEvent.type(screen.getByLabelText('件标识(SKU/ASIN/序列等)'), 'SKU-1');
    await userEvent.click(await issueButton());
    await userEvent.click(await screen.findByRole('button', { name: /导出 VDP CSV/ }));
    expect(screen.queryByText(/CSV 已开始下载/)).toBeNull();
    release();
    expect(await screen.findByText('批次 b1 的 CSV 已开始下载。')).toBeInTheDocument();
    expect(click).toHaveBeenCalledTimes(1);
    await userEvent.click(screen.getByRole('button', { name: /二维码图包/ }));
    expect(await screen.findByText('quilora API 500')).toBeInTheDocument();
  });

  it('pages 17 batches by 8 and returns to page 1 when sorting', async () => {
    const batches = Array.from({ length: 17 }, (_, i) => ({
      batchId: `b${String(i)}`,
      segmentPrefix: 'A1',
      count: i + 1,
      byStatus: { printed: i + 1 },
      activatedRate: 0,
      createdAt: new Date(Date.UTC(2026, 0, i + 1)).toISOString(),
    }));
    setup().on('GET /api/v1/quilora/codes/batches', () => json(batches));
    show();
    await screen.findByRole('button', { name: '第 3 页' });
    expect(screen.queryByRole('button', { name: '第 4 页' })).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: '第 3 页' }));
    await userEvent.click(screen.getByRole('columnheader', { name: /数量/ }));
    await waitFor(() => {
      expect(screen.getByRole('button', { name: '第 1 页' })).toHaveAttribute('aria-current');
    });
  });
});
