import { screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { clearTokens } from '@/session/tokens';
import { renderPage } from '@/test/render';
import { signInWithScopes } from '@/test/scopes';
import { TestServer, json } from '@/test/server';
import { CredentialsPage } from './CredentialsPage';

const FIELDS = [
  { name: 'pixelId', label: 'Pixel ID', isSecret: false, sensitive: false, required: true },
  { name: 'accessToken', label: 'Access Token', isSecret: true, sensitive: false, required: true },
];
const LIST = [
  { platform: 'meta', label: 'Meta 转化 API', configured: false, fields: FIELDS, metadata: {} },
  {
    platform: 'tiktok',
    label: 'TikTok Events API',
    configured: true,
    fields: FIELDS,
    metadata: { _scope: 'platform', pixelId: 'PX-1' },
  },
];

function show(): void {
  renderPage([{ path: '/credentials', element: <CredentialsPage /> }], '/credentials');
}

afterEach(() => {
  clearTokens();
});

describe('platform credentials', () => {
  it('keeps what was typed when saving fails, and sends only the typed fields', async () => {
    signInWithScopes(['quilora:openplatform:manage']);
    let status = 500;
    const server = new TestServer()
      .on('GET /api/v1/quilora/credentials', () => json(LIST))
      .on('PUT /api/v1/quilora/credentials/meta', () => json({ message: 'vault down' }, status))
      .install();
    show();
    const card = await screen.findByRole('region', { name: 'Meta 转化 API' });
    const save = within(card).getByRole('button', { name: '保存' });
    await userEvent.type(within(card).getByLabelText('Pixel ID *'), '123');
    expect(save).toBeDisabled();
    const secret = within(card).getByLabelText('Access Token *');
    await userEvent.type(secret, 'tok-1');
    await userEvent.click(save);
    expect(await screen.findByText(/quilora API 500: .*vault down/)).toBeInTheDocument();
    expect(secret).toHaveValue('tok-1');
    status = 200;
    await userEvent.click(save);
    await screen.findByText('Meta 转化 API 凭证已保存');
    expect(secret).toHaveValue('');
    const sent = server.sent('/credentials/meta');
    expect(sent.at(-1)?.json()).toEqual({ fields: { pixelId: '123', accessToken: 'tok-1' } });
  });

  it('offers the import and deleting platform-wide credentials to platform administrators only', async () => {
    new TestServer().on('GET /api/v1/quilora/credentials', () => json(LIST)).install();
    signInWithScopes(['quilora:openplatform:manage']);
    show();
    const tiktok = await screen.findByRole('region', { name: 'TikTok Events API' });
    expect(within(tiktok).getByText('平台级')).toBeInTheDocument();
    expect(within(tiktok).getByText('pixelId:PX-1')).toBeInTheDocument();
    expect(within(tiktok).queryByRole('button', { name: '删除凭证' })).toBeNull();
    expect(screen.queryByRole('button', { name: /从环境导入/ })).toBeNull();
  });

  it('shows the import and platform-wide deletion to a platform administrator', async () => {
    new TestServer()
      .on('GET /api/v1/quilora/credentials', () => json(LIST))
      .on('POST /api/v1/quilora/credentials/import-env', () => json({ imported: [] }))
      .install();
    signInWithScopes(['quilora:openplatform:manage', 'platform:openclaw:admin']);
    show();
    const tiktok = await screen.findByRole('region', { name: 'TikTok Events API' });
    expect(within(tiktok).getByRole('button', { name: '删除凭证' })).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: /从环境导入/ }));
    expect(await screen.findByText('环境无可导入的完整凭证')).toBeInTheDocument();
  });
});
