import { Suspense, lazy } from 'react';
import type { ComponentType, ReactNode } from 'react';
import { Navigate } from 'react-router';
import type { RouteObject } from 'react-router';
import { RouteGuard } from './RouteGuard';

// How pages are added: one entry per path below, its module loaded through
// `page(async () => (await import('@/pages/…')).ThePage)`. Never import a page
// (or anything only pages use) statically in this file or in the modules the
// app starts with: each page is its own chunk, and the login page's first
// visit carries only the start-up code and the login page.

// The layout is not part of the login page's first visit.
const ConsoleShell = lazy(async () => ({
  default: (await import('@/shell/ConsoleShell')).ConsoleShell,
}));

type LoadPage = () => Promise<{ Component: ComponentType }>;

/** One entry of the route table; `lazy` loads the page's chunk on first use. */
export interface ConsoleRoute {
  path?: string;
  index?: boolean;
  element?: ReactNode;
  lazy?: LoadPage;
  children?: ConsoleRoute[];
}

function page(load: () => Promise<ComponentType>): LoadPage {
  return async () => ({ Component: await load() });
}

/** Every guarded page, drawn inside the layout's outlet. */
export const GUARDED_PAGES: readonly ConsoleRoute[] = [
  {
    path: '/dashboard',
    lazy: page(async () => (await import('@/pages/dashboard/DashboardPage')).DashboardPage),
  },
  { path: '/issue', lazy: page(async () => (await import('@/pages/issue/IssuePage')).IssuePage) },
  {
    path: '/binding',
    lazy: page(async () => (await import('@/pages/binding/BindingPage')).BindingPage),
  },
  {
    path: '/serialization',
    lazy: page(
      async () => (await import('@/pages/serialization/SerializationPage')).SerializationPage,
    ),
  },
  { path: '/trace', lazy: page(async () => (await import('@/pages/trace/TracePage')).TracePage) },
  {
    path: '/code-library',
    lazy: page(async () => (await import('@/pages/code-library/CodeLibraryPage')).CodeLibraryPage),
  },
  {
    path: '/codes/:token',
    lazy: page(async () => (await import('@/pages/code-detail/CodeDetailPage')).CodeDetailPage),
  },
  {
    path: '/campaigns',
    lazy: page(async () => (await import('@/pages/campaigns/CampaignsPage')).CampaignsPage),
  },
  {
    path: '/playbooks',
    lazy: page(async () => (await import('@/pages/campaigns/PlaybooksPage')).PlaybooksPage),
  },
  {
    path: '/round-trip',
    lazy: page(async () => (await import('@/pages/round-trip/RoundTripPage')).RoundTripPage),
  },
  {
    path: '/loyalty',
    lazy: page(async () => (await import('@/pages/loyalty/LoyaltyPage')).LoyaltyPage),
  },
  {
    path: '/promoters',
    lazy: page(async () => (await import('@/pages/promoters/PromotersPage')).PromotersPage),
  },
  {
    path: '/profiles',
    lazy: page(async () => (await import('@/pages/profiles/ProfilesPage')).ProfilesPage),
  },
  {
    path: '/receipts',
    lazy: page(async () => (await import('@/pages/receipts/ReceiptsPage')).ReceiptsPage),
  },
  {
    path: '/segments',
    lazy: page(async () => (await import('@/pages/segments/SegmentsPage')).SegmentsPage),
  },
  {
    path: '/antiforgery',
    lazy: page(async () => (await import('@/pages/antiforgery/AntiforgeryPage')).AntiforgeryPage),
  },
  {
    path: '/compliance',
    lazy: page(async () => (await import('@/pages/compliance/CompliancePage')).CompliancePage),
  },
  {
    path: '/devportal',
    lazy: page(async () => (await import('@/pages/devportal/DevPortalPage')).DevPortalPage),
  },
  {
    path: '/integrations',
    lazy: page(
      async () => (await import('@/pages/integrations/IntegrationsPage')).IntegrationsPage,
    ),
  },
  {
    path: '/credentials',
    lazy: page(async () => (await import('@/pages/credentials/CredentialsPage')).CredentialsPage),
  },
  {
    path: '/domains',
    lazy: page(async () => (await import('@/pages/domains/DomainsPage')).DomainsPage),
  },
  {
    path: '/experiences',
    lazy: page(async () => (await import('@/pages/experiences/ExperiencesPage')).ExperiencesPage),
  },
  {
    path: '/routing',
    lazy: page(async () => (await import('@/pages/routing/RoutingPage')).RoutingPage),
  },
  {
    path: '/access-control',
    lazy: page(
      async () => (await import('@/pages/access-control/AccessControlPage')).AccessControlPage,
    ),
  },
  { path: '/agent', lazy: page(async () => (await import('@/pages/agent/AgentPage')).AgentPage) },
  {
    path: '/members',
    lazy: page(async () => (await import('./MembersRoute')).MembersRoute),
  },
];

/** The whole table: the login page, the guarded layout with its pages, the catch-all. */
export const ROUTES: ConsoleRoute[] = [
  {
    path: '/login',
    lazy: page(async () => (await import('@/pages/login/LoginRoute')).LoginRoute),
  },
  {
    element: (
      <RouteGuard fallback={<Navigate to="/login" replace />}>
        <Suspense fallback={null}>
          <ConsoleShell />
        </Suspense>
      </RouteGuard>
    ),
    children: [{ index: true, element: <Navigate to="/dashboard" replace /> }, ...GUARDED_PAGES],
  },
  { path: '*', element: <Navigate to="/dashboard" replace /> },
];

/**
 * The table as the router takes it: a lazy page becomes an element that
 * suspends up to the nearest boundary that is already on screen (the layout's
 * or the root's), so a navigation keeps the current page until the next one
 * has loaded.
 */
function routeObject(route: ConsoleRoute): RouteObject {
  const { lazy: load, children, index, ...rest } = route;
  let element = rest.element;
  if (load) {
    const Page = lazy(async () => ({ default: (await load()).Component }));
    element = <Page />;
  }
  if (index) return { ...rest, index: true, element };
  return { ...rest, element, children: children?.map(routeObject) };
}

export const ROUTE_OBJECTS: RouteObject[] = ROUTES.map(routeObject);
