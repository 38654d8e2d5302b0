import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { clearTokens } from '@/session/tokens';
import { chooseOption, renderPage } from '@/test/render';
import { signInWithScopes } from '@/test/scopes';
import { TestServer, deferred, json } from '@/test/server';
import { SegmentsPage } from './SegmentsPage';

const SEGMENT = {
  id: 'seg-1',
  name: '老客',
  rules: { tags: { all: ['vip'] }, attrs: [{ path: 'city', op: 'in', value: ['上海', 1] }] },
  memberCount: 12,
};

function show(): void {
  renderPage([{ path: '/segments', element: <SegmentsPage /> }], '/segments');
}

describe('segment page', () => {
  afterEach(() => {
    clearTokens();
  });

  it('refuses a comparison with a non-numeric value, then creates the segment', async () => {
    signInWithScopes(['quilora:profile:read', 'quilora:profile:manage']);
    const s = new TestServer()
      .on('GET /api/v1/quilora/segments', () => json([]))
      .on('POST /api/v1/quilora/segments', () => json({ id: 'seg-2' }))
      .install();
    show();
    expect(await screen.findByText('还没有分群')).toBeInTheDocument();
    await userEvent.type(screen.getByLabelText('分群名'), ' 高价值 ');
    await userEvent.click(screen.getByRole('button', { name: '添加常用标签 R5' }));
    await userEvent.click(screen.getByRole('button', { name: '加条件' }));
    await userEvent.type(screen.getByLabelText('字段路径'), 'price');
    await chooseOption(/运算符/, '大于');
    await userEvent.type(screen.getByLabelText('值'), 'abc');
    expect(screen.getByRole('alert')).toHaveTextContent('属性条件「price」的「大于」需要数字值');
    await userEvent.click(screen.getByRole('button', { name: '创建分群' }));
    expect(s.sent('/quilora/segments').filter((e) => e.method === 'POST')).toHaveLength(0);

    await userEvent.clear(screen.getByLabelText('值'));
    await userEvent.type(screen.getByLabelText('值'), '99.5');
    expect(screen.getByText('任一含[R5] · price > 99.5')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: '创建分群' }));
    expect(await screen.findByText('分群已创建,点「物化」算命中数。')).toBeInTheDocument();
    const posted = s.sent('/quilora/segments').filter((e) => e.method === 'POST');
    expect(JSON.parse(posted[0]?.body ?? '')).toEqual({
      name: '高价值',
      rules: { tags: { any: ['R5'] }, attrs: [{ path: 'price', op: 'gt', value: 99.5 }] },
    });
    expect(screen.getByLabelText('分群名')).toHaveValue('');
  });

  it('counts the rules as they stand, and a late count of earlier rules is never shown', async () => {
    signInWithScopes(['quilora:profile:read', 'quilora:profile:manage']);
    const everyone = deferred<Response>();
    const s = new TestServer()
      .on('GET /api/v1/quilora/segments', () => json([]))
      .on('POST /api/v1/quilora/segments/preview', (x) => {
        const { rules } = x.json() as { rules: { tags?: { any?: string[] } } };
        const any = rules.tags?.any;
        return any ? json({ count: any.length * 10 }) : everyone.promise;
      })
      .install();
    show();
    const count = await screen.findByTestId('segment-preview-count');
    expect(count).toHaveTextContent('预计命中:计算中…');
    await userEvent.click(screen.getByRole('button', { name: '添加常用标签 R5' }));
    await waitFor(() => {
      expect(count).toHaveTextContent('预计命中 10 人');
    });
    // The count asked for the empty form (everyone) comes last.
    everyone.resolve(json({ count: 999 }));
    await userEvent.click(screen.getByRole('button', { name: '添加常用标签 R4' }));
    await waitFor(() => {
      expect(count).toHaveTextContent('预计命中 20 人');
    });
    expect(screen.queryByText(/999/)).toBeNull();
    const asked = s.sent('/quilora/segments/preview').map((e) => e.json());
    expect(asked[0]).toEqual({ rules: {} });
    expect(asked.at(-1)).toEqual({ rules: { tags: { any: ['R5', 'R4'] } } });
  });

  it('saving edited rules materialises again without another click', async () => {
    signInWithScopes(['quilora:profile:read', 'quilora:profile:manage']);
    const s = new TestServer()
      .on('GET /api/v1/quilora/segments', () => json([SEGMENT]))
      .on('PUT /api/v1/quilora/segments/seg-1', () => json({}))
      .on('POST /api/v1/quilora/segments/seg-1/materialize', () => json({ count: 3 }))
      .install();
    show();
    const list = await screen.findByRole('list', { name: '分群列表' });
    expect(within(list).getByText('含全部[vip] · city ∈ 上海, 1')).toBeInTheDocument();
    expect(within(list).getByText('12 人')).toBeInTheDocument();
    await userEvent.click(within(list).getByRole('button', { name: '改规则' }));
    const drawer = await screen.findByRole('dialog', { name: '改规则' });
    expect(within(drawer).getByLabelText('值')).toHaveValue('上海, 1');
    await userEvent.click(within(drawer).getByRole('button', { name: '保存并重物化' }));
    expect(await screen.findByText('已保存并重物化。')).toBeInTheDocument();
    expect(JSON.parse(s.sent('/quilora/segments/seg-1')[0]?.body ?? '')).toEqual({
      name: '老客',
      rules: SEGMENT.rules,
    });
    await waitFor(() => {
      expect(s.sent('/quilora/segments/seg-1/materialize')).toHaveLength(1);
    });
  });

  it('offers a reader no writes', async () => {
    signInWithScopes(['quilora:profile:read']);
    new TestServer().on('GET /api/v1/quilora/segments', () => json([SEGMENT])).install();
    show();
    await screen.findByRole('list', { name: '分群列表' });
    expect(screen.queryByRole('button', { name: '创建分群' })).toBeNull();
    expect(screen.queryByRole('button', { name: '物化' })).toBeNull();
    expect(screen.queryByRole('button', { name: '删除' })).toBeNull();
  });
});
