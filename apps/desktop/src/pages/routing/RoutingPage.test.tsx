import { screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { clearTokens } from '@/session/tokens';
import { chooseOption, renderPage } from '@/test/render';
import { signInWithScopes } from '@/test/scopes';
import { TestServer, json } from '@/test/server';
import { RoutingPage } from './RoutingPage';

const gateSet = {
  id: 'rs_gate',
  name: '准入门禁策略',
  purpose: 'access_gate',
  rules: [],
  defaultOutcome: { kind: 'allow' },
  status: 'published',
  version: 3,
};

function server(): TestServer {
  const sets: unknown[] = [gateSet];
  return new TestServer()
    .on('GET /api/v1/quilora/routing', () => json(sets))
    .on('GET /api/v1/quilora/experiences', () => json([{ id: 'exp_a', name: '春季落地页' }]))
    .on('GET /api/v1/quilora/campaigns', () => json([]))
    .on('POST /api/v1/quilora/routing', (x) => {
      const body = x.json() as Record<string, unknown>;
      const created = {
        id: 'rs_new',
        name: body.name,
        purpose: body.purpose,
        rules: body.rules,
        defaultOutcome: body.default,
        status: 'draft',
        version: 0,
      };
      sets.unshift(created);
      return json(created);
    })
    .on('POST /api/v1/quilora/routing/rs_new/simulate', (x) => {
      const { contexts } = x.json() as { contexts: unknown[] };
      return json(
        contexts.map((context) => ({ context, outcome: { kind: 'experience', ref: 'exp_a' } })),
      );
    })
    .install();
}

function show(): void {
  renderPage([{ path: '/routing', element: <RoutingPage /> }], '/routing');
}

afterEach(() => {
  clearTokens();
});

describe('routing page', () => {
  it('sends nothing while the validator objects, then saves, selects and simulates', async () => {
    signInWithScopes(['quilora:routing:read', 'quilora:routing:manage']);
    const s = server();
    show();
    await screen.findByRole('radio', { name: /准入门禁策略/ });

    await chooseOption(/用途/, '兑换策略');
    await userEvent.click(screen.getByRole('button', { name: '保存为草稿' }));
    expect(
      await screen.findByText(
        '请先修正:default:outcome.kind=experience 不属于 purpose=redemption 的允许子集;rules[0]:outcome.kind=experience 不属于 purpose=redemption 的允许子集',
      ),
    ).toBeInTheDocument();
    expect(s.requests.filter((r) => r.method === 'POST')).toHaveLength(0);
    await chooseOption(/用途/, '扫码分流');

    const rule = screen.getByRole('region', { name: '第 1 条规则' });
    expect(within(rule).getByText('无条件 = 全部命中(catch-all),请确认这是想要的。')).toBeVisible();
    await userEvent.click(within(rule).getByRole('button', { name: '添加条件' }));
    expect(within(rule).queryByText(/无条件 = 全部命中/)).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: '保存为草稿' }));
    expect(await screen.findByText('已保存草稿「美国新客分流」。')).toBeInTheDocument();
    const sent = s
      .sent('/quilora/routing')
      .find((r) => r.method === 'POST')
      ?.json() as Record<string, unknown>;
    expect(sent).toMatchObject({
      name: '美国新客分流',
      purpose: 'scan_routing',
      default: { kind: 'experience' },
    });
    expect((sent.rules as unknown[])[0]).toMatchObject({
      match: 'all',
      conditions: [{ dim: 'geo.country', op: 'eq' }],
    });
    expect(await screen.findByRole('radio', { name: /美国新客分流/, checked: true })).toBeVisible();

    // A sample with a boolean dimension and an empty bucket key.
    const sample = screen.getByRole('group', { name: '样本访客 1' });
    await userEvent.clear(within(sample).getByRole('textbox', { name: '样本标识' }));
    await userEvent.click(within(sample).getByRole('button', { name: /国家\/地区/ }));
    await userEvent.click(await screen.findByRole('option', { name: '是否微信内' }));
    await userEvent.click(within(sample).getByRole('button', { name: /取值/ }));
    await userEvent.click(await screen.findByRole('option', { name: '是' }));
    await userEvent.click(screen.getByRole('button', { name: '模拟分流' }));
    const results = await screen.findByRole('grid', { name: '模拟分流结果' });
    expect(await within(results).findByText('展示落地体验 · exp_a')).toBeInTheDocument();
    expect(within(results).getByText('兜底')).toBeInTheDocument();
    expect(s.sent('/rs_new/simulate')[0]?.json()).toEqual({
      contexts: [{ bucketKey: 'k', dims: { 'device.isWechat': true } }],
    });
  });

  it('shows the gate’s own rule set read-only', async () => {
    signInWithScopes(['quilora:routing:read', 'quilora:routing:manage']);
    server();
    show();
    await userEvent.click(await screen.findByRole('radio', { name: /准入门禁策略/ }));
    expect(
      screen.getByText('该规则集由「准入门禁」策略生成,此处只读;请在准入门禁页修改并发布。'),
    ).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: '发布上线' })).toBeNull();
    expect(screen.queryByRole('button', { name: '归档' })).toBeNull();
    expect(screen.queryByRole('button', { name: '编辑' })).toBeNull();
  });
});
