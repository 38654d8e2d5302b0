import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState, type ReactElement } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AuthProvider, useAuth } from './AuthProvider';
import { IdentityBoundary } from './IdentityBoundary';
import {
  ACCESS_INVALID_TEXT,
  ACCESS_TIMEOUT_TEXT,
  ACCESS_UNAVAILABLE_TEXT,
  PRODUCT_NOT_GRANTED,
  pageLoader,
} from './lifecycle';
import { ProductAccessGate } from './ProductAccessGate';
import { clearTokens, readStoredTokens, storeTokens } from './tokens';
import { type TokenSet } from './types';
import { makeJwt } from '@/test/jwt';
import { TestServer, deferred, json } from '@/test/server';

const ACCESS = 'GET /api/v1/platform/products/quilora/access';

function signedIn(sub = 'ann', orgId = 'org-1'): TokenSet {
  const set = {
    accessToken: makeJwt({ sub }),
    refreshToken: `r-${sub}`,
    idToken: '',
    expiresAt: Date.now() + 3_600_000,
    orgId,
    scopes: ['launcher:quilora:read'],
  };
  storeTokens(set, undefined, false);
  return set;
}

let server: TestServer;
beforeEach(() => {
  server = new TestServer().install();
  server.on('POST /api/v1/auth/logout', () => new Response(null, { status: 204 }));
});
afterEach(() => {
  clearTokens();
});

function Console(): ReactElement {
  return <p>console content</p>;
}

describe('ProductAccessGate', () => {
  it('shows the console to nobody signed in, so the login page can appear', async () => {
    render(
      <ProductAccessGate>
        <Console />
      </ProductAccessGate>,
    );
    expect(await screen.findByText('console content')).toBeInTheDocument();
    expect(server.sent('/access')).toHaveLength(0);
  });

  it('shows the console once the account is allowed', async () => {
    signedIn();
    server.on(ACCESS, () => json({ productId: 'quilora', authorized: true }));
    render(
      <ProductAccessGate>
        <Console />
      </ProductAccessGate>,
    );
    expect(screen.getByRole('heading', { name: '正在验证应用授权' })).toBeInTheDocument();
    expect(await screen.findByText('console content')).toBeInTheDocument();
    expect(server.sent('/access')[0]?.headers.get('Authorization')).toMatch(/^Bearer /);
  });

  it.each([
    ['403', () => json({}, 403), PRODUCT_NOT_GRANTED],
    ['another failure status', () => json({}, 502), ACCESS_UNAVAILABLE_TEXT],
    [
      'authorized false',
      () => json({ productId: 'quilora', authorized: false }),
      ACCESS_INVALID_TEXT,
    ],
    ['another product', () => json({ productId: 'other', authorized: true }), ACCESS_INVALID_TEXT],
    [
      'a network failure',
      () => Promise.reject(new TypeError('Failed to fetch')),
      'Failed to fetch',
    ],
    ['no answer in time', () => new Promise<Response>(() => undefined), ACCESS_TIMEOUT_TEXT],
  ])('refuses on %s', async (_name, answer, message) => {
    signedIn();
    server.on(ACCESS, answer);
    render(
      <ProductAccessGate timeoutMs={200}>
        <Console />
      </ProductAccessGate>,
    );
    expect(await screen.findByRole('heading', { name: '无法进入此应用' })).toBeInTheDocument();
    expect(screen.getByText(message)).toBeInTheDocument();
    expect(screen.queryByText('console content')).not.toBeInTheDocument();
    expect(screen.getByRole('button', { name: '重新检查' })).toBeInTheDocument();
  });

  it('keeps the console on screen while a recheck runs, and lets a recheck recover', async () => {
    signedIn();
    const slow = deferred<Response>();
    let calls = 0;
    server.on(ACCESS, () => {
      calls += 1;
      if (calls === 1) return json({}, 502);
      if (calls === 2) return json({ productId: 'quilora', authorized: true });
      return slow.promise;
    });
    const user = userEvent.setup();
    render(
      <ProductAccessGate>
        <Console />
      </ProductAccessGate>,
    );
    await user.click(await screen.findByRole('button', { name: '重新检查' }));
    expect(await screen.findByText('console content')).toBeInTheDocument();
    act(() => {
      window.dispatchEvent(new Event('focus'));
    });
    await waitFor(() => {
      expect(calls).toBe(3);
    });
    expect(screen.getByText('console content')).toBeInTheDocument();
    slow.resolve(json({ productId: 'quilora', authorized: true }));
  });

  it('signs out from the refusal card', async () => {
    signedIn();
    server.on(ACCESS, () => json({}, 403));
    const load = vi.spyOn(pageLoader, 'load').mockImplementation(() => undefined);
    const user = userEvent.setup();
    render(
      <ProductAccessGate>
        <Console />
      </ProductAccessGate>,
    );
    await user.click(await screen.findByRole('button', { name: '退出当前账号' }));
    await waitFor(() => {
      expect(load).toHaveBeenCalledWith('/login');
    });
    expect(readStoredTokens()).toBeNull();
  });
});

describe('IdentityBoundary', () => {
  function Counter(): ReactElement {
    const [n, setN] = useState(0);
    return (
      <button
        type="button"
        onClick={() => {
          setN(n + 1);
        }}
      >
        count {n}
      </button>
    );
  }

  it.each([
    ['another user', 'bob', 'org-1', 'count 0'],
    ['another organisation', 'ann', 'org-2', 'count 0'],
    ['the same user again', 'ann', 'org-1', 'count 1'],
  ])('with %s shows %s', async (_name, sub, org, expected) => {
    signedIn('ann', 'org-1');
    const user = userEvent.setup();
    render(
      <IdentityBoundary>
        <Counter />
      </IdentityBoundary>,
    );
    await user.click(screen.getByRole('button'));
    expect(screen.getByRole('button')).toHaveTextContent('count 1');
    act(() => {
      signedIn(sub, org);
    });
    expect(screen.getByRole('button')).toHaveTextContent(expected);
  });
});

describe('AuthProvider', () => {
  function Status(): ReactElement {
    const auth = useAuth();
    return (
      <div>
        <p>
          {auth.isLoading
            ? 'loading'
            : auth.isAuthenticated
              ? `in as ${auth.displayName ?? ''}`
              : 'out'}
        </p>
        {auth.error && <p role="alert">{auth.error}</p>}
        <button
          type="button"
          onClick={() => {
            auth
              .login({ companyName: 'Acme', username: 'ann', password: 'pw' })
              .catch(() => undefined);
          }}
        >
          login
        </button>
        <button type="button" onClick={() => void auth.logout()}>
          logout
        </button>
      </div>
    );
  }

  it('refuses to run outside the provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(() => render(<Status />)).toThrow('useAuth() must be called inside <AuthProvider>');
  });

  it('signs in and out through the hook', async () => {
    server.on('POST /api/v1/auth/headless-login', () =>
      json({
        access_token: makeJwt({ sub: 'ann' }),
        refresh_token: 'r1',
        expires_in: 3600,
        org_id: 'org-1',
        scopes: ['launcher:quilora:read'],
      }),
    );
    const user = userEvent.setup();
    render(
      <AuthProvider>
        <Status />
      </AuthProvider>,
    );
    expect(await screen.findByText('out')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'login' }));
    expect(await screen.findByText('in as Acme · ann')).toBeInTheDocument();
    expect(sessionStorage.getItem('orvane_auth_source')).toBe('login');
    await user.click(screen.getByRole('button', { name: 'logout' }));
    expect(await screen.findByText('out')).toBeInTheDocument();
  });

  it('shows why a sign-in failed', async () => {
    server.on('POST /api/v1/auth/headless-login', () => json({ message: '账号已停用' }, 403));
    const user = userEvent.setup();
    render(
      <AuthProvider>
        <Status />
      </AuthProvider>,
    );
    await user.click(await screen.findByRole('button', { name: 'login' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('账号已停用');
  });

  it.each([
    ['the window gains focus', () => window.dispatchEvent(new Event('focus'))],
    ['the network comes back', () => window.dispatchEvent(new Event('online'))],
    ['the document becomes visible', () => document.dispatchEvent(new Event('visibilitychange'))],
  ])('keeps the session alive when %s', async (_name, occasion) => {
    storeTokens({ ...signedIn(), expiresAt: Date.now() + 120_000 }, undefined, false);
    server.on('POST /api/v1/auth/refresh', () =>
      json({ access_token: makeJwt({ sub: 'ann' }), refresh_token: 'r2', expires_in: 3600 }),
    );
    render(
      <AuthProvider>
        <Status />
      </AuthProvider>,
    );
    expect(await screen.findByText(/^in as/)).toBeInTheDocument();
    expect(server.sent('/auth/refresh')).toHaveLength(0);
    act(() => {
      occasion();
    });
    await waitFor(() => {
      expect(readStoredTokens()?.refreshToken).toBe('r2');
    });
    expect(server.sent('/auth/refresh')).toHaveLength(1);
  });
});
