import { render, type RenderResult } from '@testing-library/react';
import type { ReactElement } from 'react';
import zh from '../../../public/locales/zh-CN/enterpriseAdmin.json';
import { makeScopeContext, type ScopeContext } from '@/auth/scopes';
import { ConfirmProvider } from '@/components/ConfirmProvider';
import { createAdminQueryClient } from '@/api/enterpriseAdmin/query';
import { AdminConsole } from './AdminConsole';
import type { AdminPageKey, AdminT } from './context';

// Test support: the console as the host mounts it, with the shipped Chinese texts.

function lookup(key: string): unknown {
  let node: unknown = zh.enterpriseAdmin;
  for (const part of key.split('.')) {
    node =
      typeof node === 'object' && node !== null
        ? (node as Record<string, unknown>)[part]
        : undefined;
  }
  return node;
}

export const zhT: AdminT = (key, values = {}) => {
  const found = lookup(key);
  const text = typeof found === 'string' ? found : key;
  return text.replace(/\{\{(\w+)\}\}/g, (_, name: string) => {
    const value = values[name];
    return typeof value === 'string' || typeof value === 'number' ? String(value) : '';
  });
};

export const ADMIN_SCOPES: ScopeContext = makeScopeContext(
  ['shared:team:read', 'shared:team:manage', 'shared:audit:read'],
  ['owner'],
  true,
);

export function renderConsole(
  options: {
    page?: AdminPageKey;
    scopes?: ScopeContext;
    enterpriseId?: string | null;
    extra?: ReactElement;
  } = {},
): RenderResult {
  const client = createAdminQueryClient();
  client.setDefaultOptions({ queries: { retry: false } });
  return render(
    <ConfirmProvider>
      <AdminConsole
        baseUrl="http://backend.test/api/v1"
        getJwt={() => Promise.resolve('tok')}
        enterpriseId={options.enterpriseId === undefined ? 'ent-1' : options.enterpriseId}
        t={zhT}
        scopes={options.scopes ?? ADMIN_SCOPES}
        activePage={options.page}
        queryClient={client}
      />
      {options.extra}
    </ConfirmProvider>,
  );
}
