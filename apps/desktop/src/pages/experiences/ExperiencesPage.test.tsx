import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { renderPage } from '@/test/render';
import { TestServer, json } from '@/test/server';
import { ExperiencesPage } from './ExperiencesPage';

const published = {
  id: 'exp1',
  name: '春季页',
  status: 'published',
  version: 2,
  tree: {
    nodes: [
      { id: 'n_a', type: 'Text', props: { text: '第一段' } },
      { id: 'n_b', type: 'Link', props: { url: 'https://elsewhere.example/x', label: '去看看' } },
      { id: 'n_c', type: 'Form', props: { title: '登记', fields: [] } },
    ],
  },
};
const archived = { id: 'exp0', name: '旧页', status: 'archived', version: 1, tree: { nodes: [] } };

function setup(list: unknown[] = [archived, published]): TestServer {
  return new TestServer()
    .on('GET /api/v1/quilora/experiences', () => json(list))
    .on('GET /api/v1/quilora/allowlist', () => json([{ id: 'a1', domain: 'brand.example' }]))
    .on('GET /monetization/ad-units', () => json([]))
    .on('GET /api/v1/monetization/ad-units', () => json([]))
    .install();
}

function show(): void {
  renderPage([{ path: '/experiences', element: <ExperiencesPage /> }], '/experiences');
}

const canvas = (): HTMLElement => screen.getByRole('list', { name: '画布模块' });
const rowTexts = (): string[] =>
  within(canvas())
    .getAllByRole('listitem')
    .map((li) => li.textContent);

describe('experience builder', () => {
  it('selects the first experience that is not archived and previews it with its links let through', async () => {
    setup();
    show();
    expect(await screen.findByText('已发布 v2')).toBeInTheDocument();
    expect(rowTexts()).toEqual(['1文本第一段', '2链接去看看', '3表单登记']);
    const frame = screen.getByTitle('体验预览');
    expect(frame).toHaveAttribute('sandbox', 'allow-same-origin');
    const doc = frame.getAttribute('srcdoc') ?? '';
    // The preview lets the Link through although its host is not on the allowlist.
    expect(doc).toContain('href="https://elsewhere.example/x"');
    expect(doc).toContain('script-src &#39;none&#39;');
    expect(doc).toContain('<title>春季页</title>');
  });

  it('moves modules, keeps the ends as they are, and titles an unnamed page "Orvane"', async () => {
    setup();
    show();
    await screen.findByText('已发布 v2');
    const up = (i: number): HTMLElement =>
      within(canvas()).getAllByRole('button', { name: '上移' })[i] as HTMLElement;
    const down = (i: number): HTMLElement =>
      within(canvas()).getAllByRole('button', { name: '下移' })[i] as HTMLElement;
    await userEvent.click(up(0));
    await userEvent.click(down(2));
    expect(rowTexts()).toEqual(['1文本第一段', '2链接去看看', '3表单登记']);
    await userEvent.click(down(0));
    expect(rowTexts()).toEqual(['1链接去看看', '2文本第一段', '3表单登记']);
    await userEvent.clear(screen.getByRole('textbox', { name: '体验名称' }));
    await waitFor(() => {
      expect(screen.getByTitle('体验预览').getAttribute('srcdoc')).toContain(
        '<title>Orvane</title>',
      );
    });
  });

  it('warns about a redirect off the allowlist and still saves it', async () => {
    const server = setup().on('PUT /api/v1/quilora/experiences/exp1', (x) =>
      json({ ...published, ...(x.json() as object) }),
    );
    show();
    await screen.findByText('已发布 v2');
    await userEvent.click(within(canvas()).getByRole('button', { name: /表单/ }));
    const redirect = screen.getByRole('textbox', { name: '提交后跳转 URL(选填)' });
    await userEvent.type(redirect, 'notaurl');
    expect(await screen.findByText('需填绝对 URL(https://…)')).toBeInTheDocument();
    await userEvent.clear(redirect);
    await userEvent.type(redirect, 'https://evil.example/done');
    expect(await screen.findByText(/该域名不在扫码目的地白名单/)).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: '保存' }));
    expect(await screen.findByText('已保存')).toBeInTheDocument();
    const body = server.sent('/quilora/experiences/exp1')[0]?.json() as {
      tree: { nodes: { props: Record<string, unknown> }[] };
    };
    expect(body.tree.nodes[2]?.props.success_redirect).toBe('https://evil.example/done');
  });

  it('does not publish when the save before it fails', async () => {
    const server = setup()
      .on('PUT /api/v1/quilora/experiences/exp1', () => json({ message: 'tree 太大' }, 413))
      .on('PUT /api/v1/quilora/experiences/exp1/publish', () =>
        json({ experience: { ...published, version: 3 }, warnings: 0 }),
      );
    show();
    await screen.findByText('已发布 v2');
    await userEvent.click(screen.getByRole('button', { name: '发布' }));
    expect(await screen.findByText(/^保存失败:quilora API 413/)).toBeInTheDocument();
    expect(server.sent('/publish')).toHaveLength(0);
    expect(screen.getByText('已发布 v2')).toBeInTheDocument();
  });

  it('publishes after saving and reports the downgraded modules', async () => {
    const server = setup()
      .on('PUT /api/v1/quilora/experiences/exp1', (x) =>
        json({ ...published, ...(x.json() as object) }),
      )
      .on('PUT /api/v1/quilora/experiences/exp1/publish', () =>
        json({ experience: { ...published, version: 3 }, warnings: 2 }),
      );
    show();
    await screen.findByText('已发布 v2');
    await userEvent.click(screen.getByRole('button', { name: '发布' }));
    expect(await screen.findByText('已发布 v3 · 2 个未知模块已降级')).toBeInTheDocument();
    const order = server.requests.filter((r) => r.method === 'PUT').map((r) => r.url.pathname);
    expect(order).toEqual([
      '/api/v1/quilora/experiences/exp1',
      '/api/v1/quilora/experiences/exp1/publish',
    ]);
  });

  it('shows the empty state without experiences and creates one from the dialog', async () => {
    const server = setup([]).on('POST /api/v1/quilora/experiences', (x) =>
      json({ id: 'exp9', status: 'draft', version: 0, ...(x.json() as object) }, 201),
    );
    show();
    expect(await screen.findByText('还没有体验')).toBeInTheDocument();
    await userEvent.click(screen.getAllByRole('button', { name: '新建体验' })[0] as HTMLElement);
    const dialog = await screen.findByRole('dialog');
    const name = within(dialog).getByRole('textbox', { name: '体验名称' });
    expect(name).toHaveValue('未命名体验');
    await userEvent.clear(name);
    expect(within(dialog).getByRole('button', { name: '创建' })).toBeDisabled();
    await userEvent.type(name, '  新品页 {Enter}');
    expect(await screen.findByText('已创建体验')).toBeInTheDocument();
    expect(
      server
        .sent('/quilora/experiences')
        .find((r) => r.method === 'POST')
        ?.json(),
    ).toEqual({
      name: '新品页',
      tree: { nodes: [] },
    });
    expect(await screen.findByText('画布还空着')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: '文本 标题/正文' }));
    expect(rowTexts()).toEqual(['1文本正品验真 · 感谢购买']);
    expect(screen.getByText('编辑「文本」')).toBeInTheDocument();
  });
});
