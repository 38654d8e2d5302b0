import { screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { renderPage } from '@/test/render';
import { signedInWith } from '@/test/scopes';
import { TestServer, json } from '@/test/server';
import { SerializationPage } from './SerializationPage';

describe('packing by scan', () => {
  signedInWith(['quilora:code:create', 'quilora:code:read']);

  it('counts a repeated unit once and sends each unit once', async () => {
    const s = new TestServer()
      .on('GET /api/v1/products', () => json({ data: [] }))
      .on('POST /api/v1/quilora/packages/container', () => json({ token: 'CASE00000001' }, 201))
      .on('POST /api/v1/quilora/packages/link-batch', ({ json: body }) => {
        const { childTokens } = body() as { childTokens: string[] };
        return json({
          linked: childTokens.filter((t) => t !== 'U3').length,
          skipped: childTokens.includes('U3')
            ? [{ token: 'U3', reason: '已装在 X 中,请先拆箱' }]
            : [],
        });
      })
      .install();
    renderPage([{ path: '/serialization', element: <SerializationPage /> }], '/serialization');
    await userEvent.click(await screen.findByRole('button', { name: /^扫码装箱/ }));
    await userEvent.click(screen.getByRole('button', { name: '箱' }));
    await userEvent.click(screen.getByRole('button', { name: '新建箱码' }));
    await screen.findByText(/^已新建箱码 CASE00000001/);
    const scan = async (t: string): Promise<void> => {
      await userEvent.type(screen.getByLabelText('扫子码'), `${t}{Enter}`);
    };
    await scan('U1');
    await scan('U2');
    await scan('U1');
    expect(await screen.findByText(/^重复扫码:U1 已在列表中/)).toBeTruthy();
    await scan('CASE00000001');
    await userEvent.click(screen.getByRole('button', { name: '完成装箱（2 件)' }));
    await screen.findByText('装箱完成:成功装入 2 件。');
    expect(s.sent('/quilora/packages/link-batch')[0]?.json()).toEqual({
      parentToken: 'CASE00000001',
      childTokens: ['U2', 'U1'],
      level: 'case',
    });

    await scan('U3');
    await userEvent.click(screen.getByRole('button', { name: '完成装箱（3 件)' }));
    await screen.findByText('装箱完成:成功装入 0 件,1 件被拦(见列表)。');
    expect(s.sent('/quilora/packages/link-batch')[1]?.json()).toMatchObject({
      childTokens: ['U3'],
    });
    expect(screen.getByText('已装在 X 中,请先拆箱')).toBeTruthy();
    await waitFor(() => {
      expect(screen.getByRole('button', { name: '完成装箱（2 件)' })).toHaveProperty(
        'disabled',
        true,
      );
    });
  });
});
