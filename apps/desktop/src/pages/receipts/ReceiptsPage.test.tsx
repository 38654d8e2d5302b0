import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { clearTokens } from '@/session/tokens';
import { renderPage } from '@/test/render';
import { signInWithScopes } from '@/test/scopes';
import { TestServer, json } from '@/test/server';
import { ReceiptsPage } from './ReceiptsPage';

const receipt = (id: string, extra: Record<string, unknown> = {}): Record<string, unknown> => ({
  id,
  status: 'review',
  parsed: { merchant: '茶语' },
  ts: '2026-12-20T02:00:00Z',
  ...extra,
});

function rows(n: number, from = 0): unknown[] {
  return Array.from({ length: n }, (_, i) =>
    receipt(`r-${String(from + i)}`, { status: 'verified' }),
  );
}

function show(): void {
  renderPage([{ path: '/receipts', element: <ReceiptsPage /> }], '/receipts');
}

describe('receipt review page', () => {
  afterEach(() => {
    clearTokens();
  });

  it('sorts the queue by risk, highest first, and pages all receipts by probing', async () => {
    signInWithScopes(['quilora:profile:read', 'quilora:receipt:approve']);
    const s = new TestServer()
      .on('GET /api/v1/quilora/receipts/review/queue', () =>
        json([
          receipt('q-none'),
          receipt('q-20', { fraudScore: 20 }),
          receipt('q-80', { fraudScore: 80 }),
        ]),
      )
      .on('GET /api/v1/quilora/receipts', ({ url }) =>
        json(url.searchParams.get('offset') === '0' ? rows(9) : rows(8, 8)),
      )
      .install();
    show();
    const queue = await screen.findByRole('grid', { name: '待复核小票队列' });
    const ids = within(queue)
      .getAllByRole('row')
      .slice(1)
      .map((r) => /q-(\d+|none)/.exec(r.textContent)?.[0]);
    expect(ids, queue.textContent).toEqual(['q-80', 'q-20', 'q-none']);

    const all = screen.getByRole('grid', { name: '全部小票' });
    await waitFor(() => {
      expect(within(all).getAllByRole('row')).toHaveLength(9);
    });
    expect(s.sent('/quilora/receipts')[0]?.url.search).toBe('?limit=9&offset=0');
    await userEvent.click(screen.getByRole('button', { name: '第 2 页' }));
    await waitFor(() => {
      expect(s.sent('/quilora/receipts').at(-1)?.url.search).toBe('?limit=9&offset=8');
    });
    await waitFor(() => {
      expect(within(all).getByText('r-8')).toBeInTheDocument();
    });
    expect(screen.queryByRole('button', { name: '第 3 页' })).toBeNull();

    await userEvent.click(screen.getByRole('tab', { name: '已驳回' }));
    await waitFor(() => {
      expect(s.sent('/quilora/receipts').at(-1)?.url.search).toBe(
        '?status=rejected&limit=9&offset=0',
      );
    });
  });

  it('cannot reject without a reason, and sends the reason it was given', async () => {
    signInWithScopes(['quilora:profile:read', 'quilora:receipt:approve']);
    const s = new TestServer()
      .on('GET /api/v1/quilora/receipts/review/queue', () => json([receipt('q-1')]))
      .on('GET /api/v1/quilora/receipts', () => json([]))
      .on('POST /api/v1/quilora/receipts/q-1/review', () => json({ ok: true }))
      .install();
    show();
    await userEvent.click(await screen.findByRole('button', { name: '驳回 q-1' }));
    const dialog = await screen.findByRole('dialog');
    const confirm = within(dialog).getByRole('button', { name: '驳回' });
    expect(confirm).toBeDisabled();
    await userEvent.type(within(dialog).getByRole('textbox'), '   ');
    expect(confirm).toBeDisabled();
    await userEvent.type(within(dialog).getByRole('textbox'), ' 金额不符 ');
    await userEvent.click(confirm);
    await waitFor(() => {
      expect(screen.getByRole('alert')).toHaveTextContent('已驳回');
    });
    const sent = s.sent('/quilora/receipts/q-1/review');
    expect(sent).toHaveLength(1);
    expect(JSON.parse(sent[0]?.body ?? '')).toEqual({ decision: 'reject', reason: '金额不符' });
  });

  it('looks a receipt up with its trail, and after approving shows the server record', async () => {
    signInWithScopes(['quilora:profile:read', 'quilora:receipt:approve']);
    const submitted = {
      action: 'submitted',
      detail: { fraudScore: 45 },
      actor: 'consumer',
      ts: '2026-12-20T02:00:00Z',
    };
    let approved = false;
    new TestServer()
      .on('GET /api/v1/quilora/receipts/review/queue', () => json([]))
      .on('GET /api/v1/quilora/receipts', () => json([]))
      .on('GET /api/v1/quilora/receipts/r-9', () =>
        json(
          approved
            ? receipt('r-9', {
                status: 'verified',
                trail: [
                  submitted,
                  { action: 'approve', detail: {}, actor: 'u1', ts: '2026-12-20T03:00:00Z' },
                  {
                    action: 'reward',
                    detail: { reward: 'coupon_10' },
                    actor: 'u1',
                    ts: '2026-12-20T03:00:00Z',
                  },
                ],
              })
            : receipt('r-9', { fraudScore: 45, trail: [submitted] }),
        ),
      )
      .on('POST /api/v1/quilora/receipts/r-9/review', () => {
        approved = true;
        return json({ ok: true });
      })
      .install();
    show();
    await userEvent.type(await screen.findByLabelText('小票 id'), ' r-9 {Enter}');
    const found = await screen.findByRole('group', { name: '小票 r-9' });
    expect(within(found).getByRole('list', { name: '处理轨迹' })).toHaveTextContent(
      '提交 · 风险分 45',
    );
    await userEvent.click(within(found).getByRole('button', { name: '通过(发奖+回灌)' }));
    const dialog = await screen.findByRole('dialog');
    await userEvent.click(within(dialog).getByRole('button', { name: '通过并发奖' }));
    expect(await within(found).findByText('已裁决:已通过')).toBeInTheDocument();
    await waitFor(() => {
      expect(within(found).getByRole('list', { name: '处理轨迹' })).toHaveTextContent(
        '发放奖励 · coupon_10',
      );
    });
  });

  it('offers no decisions without the approval scope', async () => {
    signInWithScopes(['quilora:profile:read']);
    new TestServer()
      .on('GET /api/v1/quilora/receipts/review/queue', () => json([receipt('q-1')]))
      .on('GET /api/v1/quilora/receipts', () => json([receipt('q-1')]))
      .install();
    show();
    await screen.findByRole('grid', { name: '待复核小票队列' });
    await screen.findByRole('button', { name: '详情 q-1' });
    expect(screen.queryByRole('button', { name: /^通过/ })).toBeNull();
    expect(screen.queryByRole('button', { name: /^驳回/ })).toBeNull();
  });
});
