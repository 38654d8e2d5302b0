import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { chooseOption, renderPage } from '@/test/render';
import { TestServer, deferred, json } from '@/test/server';
import { CodeLibraryPage } from './CodeLibraryPage';

function codes(n: number, tag: string): unknown[] {
  return Array.from({ length: n }, (_, i) => ({
    token: `${tag}${String(i).padStart(4, '0')}`,
    status: 'printed',
    segmentPrefix: 'A1',
    batchId: 'b1',
  }));
}

function show(): void {
  renderPage(
    [
      { path: '/code-library', element: <CodeLibraryPage /> },
      { path: '/codes/:token', element: <p>detail page</p> },
    ],
    '/code-library',
  );
}

function server(list: (url: URL) => Response | Promise<Response>): TestServer {
  return new TestServer()
    .on('GET /api/v1/quilora/codes/segments', () => json([{ prefix: 'A1', name: '主段' }]))
    .on('GET /api/v1/quilora/codes', ({ url }) => list(url))
    .install();
}

const table = (): HTMLElement => screen.getByRole('grid', { name: '码库' });

describe('code library', () => {
  it('offers a next page after a full page and none after a shorter one', async () => {
    const s = server(({ searchParams }) =>
      json(codes(searchParams.get('offset') === '0' ? 20 : 19, 'P')),
    );
    show();
    await userEvent.click(await screen.findByRole('button', { name: '第 2 页' }));
    await waitFor(() => {
      expect(s.sent('/quilora/codes').at(-1)?.url.searchParams.get('offset')).toBe('20');
    });
    expect(await within(table()).findAllByRole('row')).toHaveLength(20);
    expect(screen.queryByRole('button', { name: '第 3 页' })).toBeNull();
    expect(s.sent('/quilora/codes')[0]?.url.search).toBe('?limit=20&offset=0');
  });

  it('starts again at page 1 when a filter changes', async () => {
    const s = server(() => json(codes(20, 'P')));
    show();
    await userEvent.click(await screen.findByRole('button', { name: '第 2 页' }));
    await userEvent.click(await screen.findByRole('button', { name: '第 3 页' }));
    await waitFor(() => {
      expect(s.sent('/quilora/codes').at(-1)?.url.searchParams.get('offset')).toBe('40');
    });
    await chooseOption(/状态/, '已激活');
    await waitFor(() => {
      expect(s.sent('/quilora/codes').at(-1)?.url.search).toBe('?status=active&limit=20&offset=0');
    });
    expect(await screen.findByRole('button', { name: /清除过滤/ })).toBeInTheDocument();
  });

  it('fills the table from the newest request only', async () => {
    const slow = deferred<Response>();
    server(({ searchParams }) => {
      const batch = searchParams.get('batchId');
      if (batch === 'b') return slow.promise;
      return json(batch === 'b1' ? codes(2, 'NEW') : codes(1, 'ALL'));
    });
    show();
    await screen.findByText('ALL0000');
    await userEvent.type(screen.getByLabelText('批次 ID(可选)'), 'b1');
    expect(await screen.findByText('NEW0001')).toBeInTheDocument();
    slow.resolve(json(codes(3, 'OLD')));
    await new Promise((r) => setTimeout(r, 50));
    expect(screen.queryByText('OLD0000')).toBeNull();
    expect(screen.getByText('NEW0000')).toBeInTheDocument();
  });

  it('shows the empty text of a filtered and an unfiltered list', async () => {
    server(() => json([]));
    show();
    expect(await screen.findByText('还没有码')).toBeInTheDocument();
    await chooseOption(/号段/, 'A1 · 主段');
    expect(await screen.findByText('没有符合条件的码')).toBeInTheDocument();
  });
});
