import { Spinner } from '@heroui/react';
import { QueryClientProvider, type QueryClient } from '@tanstack/react-query';
import { TriangleAlert } from 'lucide-react';
import { Component, Suspense, useMemo, useState } from 'react';
import type { ErrorInfo, ReactElement, ReactNode } from 'react';
import { createAdminQueryClient } from '@/api/enterpriseAdmin/query';
import type { AdminApiContext } from '@/api/enterpriseAdmin/request';
import { errorMessage } from '@/api/errors';
import { useScopeContext, type ScopeContext } from '@/auth/scopes';
import {
  EnterpriseAdminApiProvider,
  PageContextProvider,
  type AdminPageKey,
  type AdminT,
  type PageContext,
} from './context';
import { navItem, resolvePage, visibleNavigation } from './navigation';
import { ADMIN_PAGES } from './pages';

export interface AdminConsoleProps extends AdminApiContext {
  t: AdminT;
  /** The user's scope context; the signed-in user's by default. */
  scopes?: ScopeContext;
  /** An externally controlled page, with the callback that changes it. */
  activePage?: AdminPageKey;
  onNavigate?: (page: AdminPageKey) => void;
  /** A cache to share; the console makes its own otherwise. */
  queryClient?: QueryClient;
}

interface BoundaryProps {
  t: AdminT;
  children: ReactNode;
}

/** Keeps a page that throws while rendering from taking the console down. */
class PageBoundary extends Component<BoundaryProps, { error: unknown }> {
  override state: { error: unknown } = { error: null };

  static getDerivedStateFromError(error: unknown): { error: unknown } {
    return { error };
  }

  override componentDidCatch(error: unknown, _info: ErrorInfo): void {
    console.error('[AdminConsole] page render failed', error);
  }

  override render(): ReactNode {
    if (this.state.error === null) return this.props.children;
    return (
      <div role="alert" className="flex flex-col items-center gap-2 py-16 text-center">
        <TriangleAlert size={32} className="text-danger" aria-hidden="true" />
        <p className="font-semibold">{this.props.t('renderFailed')}</p>
        <p className="text-sm text-muted break-words">{errorMessage(this.state.error)}</p>
      </div>
    );
  }
}

function Loading({ t }: { t: AdminT }): ReactElement {
  return (
    <div className="flex items-center justify-center gap-2 py-16 text-sm text-muted">
      <Spinner size="sm" aria-label={t('loading')} />
      {t('loading')}
    </div>
  );
}

function PageArea({ page, t }: { page: AdminPageKey; t: AdminT }): ReactElement {
  const Page = ADMIN_PAGES[page];
  if (!Page) {
    const label = navItem(page)?.labelKey;
    return (
      <section className="flex flex-col items-center gap-2 py-16 text-center">
        <h1 className="text-lg font-semibold">{label ? t(label) : page}</h1>
        <p className="text-sm text-muted">{t('pagePending')}</p>
      </section>
    );
  }
  return (
    <PageBoundary key={page} t={t}>
      <Suspense fallback={<Loading t={t} />}>
        <Page />
      </Suspense>
    </PageBoundary>
  );
}

function Rail({
  scopes,
  current,
  t,
  onSelect,
}: {
  scopes: ScopeContext;
  current: AdminPageKey;
  t: AdminT;
  onSelect: (page: AdminPageKey) => void;
}): ReactElement {
  const groups = visibleNavigation(scopes);
  return (
    <nav
      aria-label={t('railLabel')}
      className="flex w-52 shrink-0 flex-col gap-3 overflow-auto border-r border-border bg-surface p-3"
    >
      {groups.length === 0 && <p className="text-sm text-muted">{t('noPermission')}</p>}
      {groups.map((group) => (
        <div key={group.titleKey ?? 'overview'} className="flex flex-col gap-1">
          {group.titleKey && (
            <p className="px-2 text-xs font-semibold uppercase text-muted">{t(group.titleKey)}</p>
          )}
          <ul className="flex flex-col gap-0.5">
            {group.items.map((item) => {
              const Icon = item.icon;
              const active = item.key === current;
              return (
                <li key={item.key}>
                  <button
                    type="button"
                    aria-current={active ? 'page' : undefined}
                    onClick={() => {
                      onSelect(item.key);
                    }}
                    className={`flex w-full items-center gap-2 rounded-lg px-2 py-1.5 text-left text-sm ${
                      active
                        ? 'bg-accent text-accent-foreground'
                        : 'text-foreground hover:bg-default'
                    }`}
                  >
                    <Icon size={16} aria-hidden="true" />
                    {t(item.labelKey)}
                  </button>
                </li>
              );
            })}
          </ul>
        </div>
      ))}
    </nav>
  );
}

/** The enterprise administration console: its rail, and the chosen page beside it. */
export function AdminConsole(props: AdminConsoleProps): ReactElement {
  const signedIn = useScopeContext();
  const scopes = props.scopes ?? signedIn;
  const { t, activePage, onNavigate, baseUrl, getJwt, enterpriseId } = props;
  const [own] = useState(() => props.queryClient ?? createAdminQueryClient());
  const [internal, setInternal] = useState<AdminPageKey | undefined>(undefined);
  const requested = activePage ?? internal;
  const page = resolvePage(requested, scopes);
  const context = useMemo<PageContext>(
    () => ({
      t,
      scopes,
      navigate: (next) => {
        if (onNavigate) onNavigate(next);
        else setInternal(next);
      },
    }),
    [t, scopes, onNavigate],
  );
  return (
    <QueryClientProvider client={props.queryClient ?? own}>
      <EnterpriseAdminApiProvider baseUrl={baseUrl} getJwt={getJwt} enterpriseId={enterpriseId}>
        <PageContextProvider value={context}>
          <div className="flex h-full min-h-0">
            <Rail scopes={scopes} current={page} t={t} onSelect={context.navigate} />
            <div className="min-w-0 flex-1 overflow-auto p-6">
              <PageArea page={page} t={t} />
            </div>
          </div>
        </PageContextProvider>
      </EnterpriseAdminApiProvider>
    </QueryClientProvider>
  );
}
