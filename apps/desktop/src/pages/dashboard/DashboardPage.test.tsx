import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { renderPage } from '@/test/render';
import { TestServer, deferred, json } from '@/test/server';
import { DashboardPage } from './DashboardPage';

const R = '/api/v1/quilora/reports';

function figures(scans: number, anomalies = 0): Record<string, unknown> {
  return { newCodes: 0, scans, newProfiles: 0, anomalies, verifications: { byVerdict: {} } };
}

function overview(now = figures(5), before = figures(0)): Record<string, unknown> {
  return {
    period: now,
    previous: before,
    cumulative: { codes: { total: 12, byStatus: { printed: 12 } }, profiles: 0 },
    series: { scans: [{ day: '2026-03-01', count: 5 }] },
  };
}

function server(answer: () => Response | Promise<Response> = () => json(overview())): TestServer {
  return new TestServer()
    .on(`GET ${R}/overview`, ({ url }) =>
      url.searchParams.has('from') ? answer() : json({ codes: { total: 0, byStatus: {} } }),
    )
    .on(`GET ${R}/match-rate`, () => json({ matchRate: 0.25, matched: 1, sent: 4 }))
    .on(`GET ${R}/trend`, () => json([]))
    .on(`GET ${R}/live`, () => json({ last1h: { wechat: 2 }, last24h: { wechat: 3, web: 4 } }))
    .on(`GET ${R}/insights`, () => json({ insights: [{ kind: 'top_channel', text: '微信最多' }] }))
    .on(`GET ${R}/geo`, ({ url }) =>
      json(
        url.searchParams.get('level') === 'country'
          ? { level: 'country', buckets: [{ code: 'JP', name: 'JP', count: 3 }] }
          : { level: 'region', buckets: [{ code: 'Tokyo', name: 'Tokyo', count: 3 }] },
      ),
    )
    .on(`GET ${R}/export`, () => new Response('boom', { status: 502 }))
    .install();
}

function show(): void {
  renderPage([{ path: '/dashboard', element: <DashboardPage /> }], '/dashboard');
}

const tile = (label: string): HTMLElement =>
  screen.getByRole('button', { name: new RegExp(`^${label}`) });

describe('dashboard', () => {
  it('reloads the period figures but not the live pulse when the period changes', async () => {
    const s = server();
    show();
    await screen.findByRole('button', { name: /^本期扫码/ });
    await waitFor(() => {
      expect(s.sent('/reports/trend')).toHaveLength(1);
    });
    const first = s.sent('/reports/overview').filter((r) => r.url.searchParams.has('from'));
    expect(first).toHaveLength(1);
    expect(s.sent('/reports/match-rate')).toHaveLength(2);

    await userEvent.click(screen.getByRole('button', { name: '近 7 天' }));
    await waitFor(() => {
      expect(s.sent('/reports/trend')).toHaveLength(2);
    });
    const periods = s.sent('/reports/overview').filter((r) => r.url.searchParams.has('from'));
    expect(periods).toHaveLength(2);
    expect(s.sent('/reports/match-rate')).toHaveLength(4);
    expect(s.sent('/reports/live')).toHaveLength(1);
    expect(s.sent('/reports/insights')).toHaveLength(1);
    // The previous period's trend ends where the period starts.
    const trend = s.sent('/reports/trend')[1]?.url.searchParams;
    expect(trend?.get('metric')).toBe('scans');
    expect(trend?.get('to')).toBe(periods[1]?.url.searchParams.get('from'));
    expect(screen.getByText(/本期 vs 前 7 天/)).toBeInTheDocument();
  });

  it('shows "—" for nothing now and before, and "新增" for something new', async () => {
    server();
    show();
    await screen.findByRole('button', { name: /^本期扫码/ });
    expect(within(tile('本期扫码')).getByText('新增')).toBeInTheDocument();
    expect(within(tile('本期发码')).getByText('—')).toBeInTheDocument();
    expect(within(tile('本期发码')).getByText('累计 12')).toBeInTheDocument();
    expect(within(tile('本期扫码')).getByText('上期 0')).toBeInTheDocument();
  });

  it('sums the live maps and links insights of known kinds', async () => {
    server();
    show();
    const pulse = await screen.findByRole('region', { name: '实时脉冲' });
    await waitFor(() => {
      expect(within(pulse).getByText('7')).toBeInTheDocument();
    });
    expect(within(pulse).getByText('2')).toBeInTheDocument();
    expect(within(pulse).getByText('暂无扫码')).toBeInTheDocument();
    const insights = screen.getByRole('region', { name: 'AI 洞察' });
    expect(within(insights).getByRole('link', { name: '看小票' })).toHaveAttribute(
      'href',
      '/receipts',
    );
    const rate = screen.getByRole('region', { name: '回灌匹配率' });
    expect(within(rate).getByText('1/4 已匹配')).toBeInTheDocument();
    expect(within(rate).getByRole('meter')).toHaveAttribute('aria-valuenow', '25');
  });

  it('drills into a country that has no drawn regions and still lists them', async () => {
    const s = server();
    show();
    const map = await screen.findByRole('region', { name: '扫码热点地图' });
    await userEvent.click(await within(map).findByRole('button', { name: /日本/ }));
    expect(await within(map).findByText('Tokyo')).toBeInTheDocument();
    expect(within(map).getByText('点击省/州下钻到城市')).toBeInTheDocument();
    const geo = s.sent('/reports/geo').at(-1)?.url.searchParams;
    expect(geo?.get('level')).toBe('region');
    expect(geo?.get('country')).toBe('JP');
    await userEvent.click(within(map).getByRole('button', { name: '全球' }));
    expect(await within(map).findByText('Top 国家')).toBeInTheDocument();
  });

  it('shows a failed report in the error panel and loads it again on retry', async () => {
    let fail = true;
    server(() => (fail ? new Response('down', { status: 503 }) : json(overview())));
    show();
    expect(await screen.findByText('加载失败')).toBeInTheDocument();
    expect(screen.getByText('quilora API 503: down')).toBeInTheDocument();
    fail = false;
    await userEvent.click(screen.getByRole('button', { name: '重试' }));
    expect(await screen.findByRole('button', { name: /^本期扫码/ })).toBeInTheDocument();
  });

  it('drops the answer of a period the operator has left', async () => {
    const slow = deferred<Response>();
    let calls = 0;
    server(() => (++calls === 1 ? slow.promise : json(overview(figures(42)))));
    show();
    await userEvent.click(await screen.findByRole('button', { name: '今天' }));
    await waitFor(() => {
      expect(within(tile('本期扫码')).getByText('42')).toBeInTheDocument();
    });
    slow.resolve(json(overview(figures(7))));
    await new Promise((r) => setTimeout(r, 20));
    expect(within(tile('本期扫码')).getByText('42')).toBeInTheDocument();
  });

  it('reports a failed export in the page alert', async () => {
    server();
    show();
    await userEvent.click(await screen.findByRole('button', { name: '导出趋势 CSV' }));
    expect(await screen.findByText('quilora API 502')).toBeInTheDocument();
  });

  // Picking days in the range picker is covered end to end: its segments need a real browser.
  it('offers the custom range empty, with nothing to apply until it is picked', async () => {
    server();
    show();
    const apply = await screen.findByRole('button', { name: '应用自定义区间' });
    expect(apply).toBeDisabled();
    const years = screen.getAllByRole('spinbutton', { name: /年|year/i });
    expect(years.map((y) => y.getAttribute('aria-valuenow'))).toEqual([null, null]);
  });
});
