import { screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { chooseOption, renderPage } from '@/test/render';
import { signedInWith } from '@/test/scopes';
import { TestServer, json } from '@/test/server';
import { BindingPage } from './BindingPage';

const SKU = { id: 'sku-1', skuCode: 'LJ-250G', skuName: '明前龙井 250g', productName: '龙井' };
const BATCH = {
  batchId: 'b1',
  segmentPrefix: 'A1',
  label: '空白批',
  count: 3,
  byStatus: { printed: 3 },
  activatedRate: 0,
  createdAt: 0,
};

function server(): TestServer {
  return new TestServer()
    .on('GET /api/v1/quilora/codes/batches', () => json([BATCH]))
    .on('GET /api/v1/quilora/codes/batch/b1/stats', () =>
      json({ total: 3, byStatus: { printed: 3 }, activatedRate: 0 }),
    )
    .on('GET /api/v1/products/skus', () => json([SKU]))
    .on('GET /api/v1/quilora/domains', () => json([]));
}

describe('binding workbench', () => {
  signedInWith(['quilora:binding:create', 'quilora:binding:update', 'quilora:code:manage']);

  it('says the product was made when its SKU could not be', async () => {
    const s = server()
      .on('POST /api/v1/products', () => json({ id: 'p-9', title: '新茶' }, 201))
      .on('POST /api/v1/products/p-9/variants/default/skus', () =>
        json({ message: 'SKU 编码已存在' }, 409),
      )
      .install();
    renderPage([{ path: '/binding', element: <BindingPage /> }], '/binding');
    await screen.findByRole('button', { name: /批次/ });
    await chooseOption(/批次/, 'A1 · 空白批 · 空白 3 / 共 3');
    await userEvent.type(await screen.findByLabelText('现场新建商品'), '新茶');
    await userEvent.click(screen.getByRole('button', { name: '建' }));
    expect(
      await screen.findByText(/^商品「新茶」已建,但它的 SKU 未能创建:quilora API 409/),
    ).toBeTruthy();
    expect(s.sent('/products')).toHaveLength(1);
    // The field keeps the name, so the operator sees what was tried.
    expect(screen.getByLabelText('现场新建商品')).toHaveProperty('value', '新茶');
  });

  it('keeps a loaded link until its domain or path is edited', async () => {
    const code = {
      token: 'BW1000000000001',
      status: 'assigned',
      resolutionType: 'url',
      targetUrl: 'https://shop.brand.cn/spring?c=1',
    };
    const s = server()
      .on('GET /api/v1/quilora/codes/BW1000000000001', () => json(code))
      .on('POST /api/v1/quilora/codes/BW1000000000001/rebind', () => json(code))
      .install();
    renderPage([{ path: '/binding', element: <BindingPage /> }], '/binding');
    await userEvent.click(screen.getByRole('button', { name: /^单码改绑/ }));
    await userEvent.type(screen.getByLabelText('码号'), 'BW1000000000001{Enter}');
    await screen.findByRole('button', { name: '改绑' });
    // The preview shows the real page, not one made up from the default domain.
    expect(screen.getAllByText('https://shop.brand.cn/spring?c=1').length).toBeGreaterThan(0);
    await userEvent.click(screen.getByRole('button', { name: '改绑' }));
    await waitFor(() => {
      expect(s.sent('/quilora/codes/BW1000000000001/rebind')).toHaveLength(1);
    });
    expect(s.sent('/quilora/codes/BW1000000000001/rebind')[0]?.json()).toEqual({
      resolutionType: 'url',
      ref: '',
      url: 'https://shop.brand.cn/spring?c=1',
    });
    await userEvent.type(screen.getByLabelText('路径(可选)'), 'autumn');
    expect(await screen.findByText('https://q.quilora.example/autumn')).toBeTruthy();
  });
});
