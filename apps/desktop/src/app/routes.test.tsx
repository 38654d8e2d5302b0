import { render, screen, waitFor } from '@testing-library/react';
import { readFileSync } from 'node:fs';
import { useEffect } from 'react';
import { join } from 'node:path';
import { MemoryRouter, matchRoutes, useLocation, useNavigationType } from 'react-router';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { ConfirmProvider } from '@/components/ConfirmProvider';
import { LastingConfirmContext } from '@/components/confirm';
import { AVATAR_MENU, NAV_GROUPS, isDivider } from '@/navigation/model';
import { AuthProvider } from '@/session/AuthProvider';
import { clearTokens, storeTokens } from '@/session/tokens';
import { makeJwt } from '@/test/jwt';
import { TestServer } from '@/test/server';
import { ConsoleRoutes } from './ConsoleRoot';
import { DataProvider } from './DataProvider';
import { GUARDED_PAGES, ROUTE_OBJECTS } from './routes';

function locale(lng: string): unknown {
  const file = join(__dirname, '../../public/locales', lng, 'nav.json');
  return JSON.parse(readFileSync(file, 'utf8')) as unknown;
}

function lookup(tree: unknown, key: string): unknown {
  return key
    .split('.')
    .reduce<unknown>((node, part) => (node as Record<string, unknown> | undefined)?.[part], tree);
}

const labelKeys = [
  ...NAV_GROUPS.flatMap((g) => [
    g.labelKey,
    ...g.children.flatMap((c) => (c.labelKey ? [c.labelKey] : [])),
  ]),
  ...AVATAR_MENU.map((e) => e.labelKey),
];

describe('navigation model against the route table and the locale files', () => {
  it.each(['zh-CN', 'en-US'])('every label has a %s text', (lng) => {
    const tree = locale(lng);
    expect(labelKeys.filter((k) => typeof lookup(tree, k) !== 'string')).toEqual([]);
  });

  it('every item path is a guarded page, and every guarded page but a code detail is on the rail', () => {
    const items = NAV_GROUPS.flatMap((g) => g.children.filter((c) => !isDivider(c))).map((c) =>
      'path' in c ? c.path : '',
    );
    const pages = GUARDED_PAGES.map((r) => r.path);
    expect(items.filter((p) => !pages.includes(p))).toEqual([]);
    expect(pages.filter((p) => !items.includes(p ?? ''))).toEqual(['/codes/:token']);
  });

  it.each([
    ['/codes/A%2FB', '/codes/:token'],
    ['/personal-settings', '*'],
    ['/register', '*'],
    ['/issue/extra', '*'],
  ])('%s is matched by %s', (path, route) => {
    const matched = matchRoutes(ROUTE_OBJECTS, path)?.at(-1)?.route.path;
    expect(matched).toBe(route);
  });
});

interface Seen {
  pathname: string;
  action: string;
}

function Where({ onSeen }: { onSeen: (seen: Seen) => void }): null {
  const { pathname } = useLocation();
  const action = useNavigationType();
  useEffect(() => {
    onSeen({ pathname, action });
  }, [onSeen, pathname, action]);
  return null;
}

/** Renders the console's routes at `path` (after one earlier entry); `seen` follows the location. */
function visit(path: string): Seen {
  const seen: Seen = { pathname: '', action: '' };
  render(
    <ConfirmProvider context={LastingConfirmContext}>
      <AuthProvider>
        <DataProvider>
          <MemoryRouter initialEntries={['/before', path]} initialIndex={1}>
            <ConsoleRoutes />
            <Where onSeen={(now) => Object.assign(seen, now)} />
          </MemoryRouter>
        </DataProvider>
      </AuthProvider>
    </ConfirmProvider>,
  );
  return seen;
}

function signIn(): void {
  storeTokens(
    {
      accessToken: makeJwt({ sub: 'ann', scopes: ['quilora:code:read'] }),
      refreshToken: 'r',
      idToken: '',
      expiresAt: Date.now() + 3_600_000,
      orgId: 'org-1',
      scopes: ['quilora:code:read'],
    },
    undefined,
    false,
  );
}

describe('routes', () => {
  // A route's first visit waits for its page's code before anything is drawn,
  // and the dashboard's (charts and maps) takes seconds to load on a busy
  // machine. Loaded here once, so the cases wait for the redirects alone.
  beforeAll(async () => {
    await Promise.all([
      import('@/pages/dashboard/DashboardPage'),
      import('@/pages/login/LoginRoute'),
      import('@/pages/coming-soon/ComingSoonPage'),
      import('@/shell/ConsoleShell'),
    ]);
    // Only a bound for a hung import: starved of CPU, the first import of the
    // dashboard's chart code has taken longer than the usual two minutes.
  }, 300_000);
  // Answers whatever the pages ask with 404, so nothing leaves the test.
  beforeEach(() => {
    new TestServer().install();
  });
  afterEach(() => {
    clearTokens();
    vi.unstubAllGlobals();
  });

  it.each(['/dashboard', '/nowhere', '/'])(
    '%s signed out ends on the login page, replacing the entry',
    async (path) => {
      const seen = visit(path);
      await waitFor(() => {
        expect(seen.pathname).toBe('/login');
      });
      expect(await screen.findByTestId('login-submit')).toBeInTheDocument();
      expect(seen.action).toBe('REPLACE');
    },
  );

  it.each(['/', '/nowhere'])('%s signed in goes to the dashboard', async (path) => {
    signIn();
    const seen = visit(path);
    await waitFor(() => {
      expect(seen.pathname).toBe('/dashboard');
    });
    expect(await screen.findByRole('navigation', { name: '主导航' })).toBeInTheDocument();
    expect(seen.action).toBe('REPLACE');
  });

  it('a page hidden from the rail still opens by its path', async () => {
    signIn();
    const seen = visit('/credentials');
    expect(await screen.findByRole('heading', { name: '平台凭证' })).toBeInTheDocument();
    expect(seen.pathname).toBe('/credentials');
  });

  it('the login page is shown while signed in', async () => {
    signIn();
    visit('/login');
    expect(await screen.findByTestId('login-submit')).toBeInTheDocument();
  });
});
