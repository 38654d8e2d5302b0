import { screen, render, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { readStoredTokens } from '@/session/tokens';
import { FakeShell } from '@/test/fakeShell';
import { makeJwt } from '@/test/jwt';
import { TestServer, json } from '@/test/server';
import { ConsoleRoot } from './ConsoleRoot';

describe('the whole console', () => {
  it('keeps the login page with its fields and shows why when the shared session cannot be written', async () => {
    const shell = new FakeShell().install();
    shell.fail('write_session_credential', 'session io: disk full');
    const server = new TestServer()
      .on('POST /api/v1/auth/headless-login', () =>
        json({
          access_token: makeJwt({ sub: 'ann', org_id: 'org-1' }),
          refresh_token: 'r1',
          expires_in: 3600,
          org_id: 'org-1',
          scopes: ['launcher:quilora:read', 'quilora:code:read'],
        }),
      )
      .install();
    window.history.replaceState(null, '', '/login');

    render(<ConsoleRoot />);
    const company = await screen.findByLabelText('公司名称');
    await userEvent.type(company, 'demo');
    await userEvent.type(screen.getByLabelText('用户名'), 'operator');
    await userEvent.type(screen.getByLabelText('密码'), 'secret');
    await userEvent.click(screen.getByTestId('login-submit'));

    expect(await screen.findByTestId('login-error')).toHaveTextContent('session io: disk full');
    expect(server.sent('/auth/headless-login')).toHaveLength(1);
    expect(screen.getByLabelText('公司名称')).toHaveValue('demo');
    expect(screen.getByLabelText('用户名')).toHaveValue('operator');
    expect(readStoredTokens()).toBeNull();
    await waitFor(() => {
      expect(window.location.pathname).toBe('/login');
    });
  });
});
