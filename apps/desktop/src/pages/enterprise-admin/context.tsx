import { createContext, useContext, useMemo } from 'react';
import type { ReactElement, ReactNode } from 'react';
import { createAdminApi, type AdminApi, type AdminApiContext } from '@/api/enterpriseAdmin/request';
import type { AdminPageKey, ScopeContext } from '@/auth/scopes';

// What the administration console hands everything inside it: the API
// object bound to the host's token and enterprise, and the page context.

const ApiContext = createContext<AdminApi | null>(null);

export function EnterpriseAdminApiProvider({
  baseUrl,
  getJwt,
  enterpriseId,
  children,
}: AdminApiContext & { children: ReactNode }): ReactElement {
  const api = useMemo(
    () => createAdminApi({ baseUrl, getJwt, enterpriseId }),
    [baseUrl, getJwt, enterpriseId],
  );
  return <ApiContext.Provider value={api}>{children}</ApiContext.Provider>;
}

export function useEnterpriseAdminApi(): AdminApi {
  const api = useContext(ApiContext);
  if (!api)
    throw new Error('useEnterpriseAdminApi must be used inside <EnterpriseAdminApiProvider>');
  return api;
}

/** Looks up a text below "enterpriseAdmin." ("members.title"), with interpolation values. */
export type AdminT = (key: string, values?: Record<string, unknown>) => string;

export type { AdminPageKey };

export interface PageContext {
  t: AdminT;
  navigate: (page: AdminPageKey) => void;
  /** The signed-in user's scopes, roles and flags. */
  scopes: ScopeContext;
}

const PageContextValue = createContext<PageContext | null>(null);

export const PageContextProvider = PageContextValue.Provider;

export function usePageContext(): PageContext {
  const context = useContext(PageContextValue);
  if (!context) throw new Error('usePageContext must be used inside <AdminConsole>');
  return context;
}
