import { lazy, type ComponentType, type LazyExoticComponent } from 'react';
import type { AdminPageKey } from './context';

// The page registry: each administration page's component under its key.
// A key without an entry shows its label and "pagePending". Add one line per
// page; each loads on first visit.

export const ADMIN_PAGES: Partial<Record<AdminPageKey, LazyExoticComponent<ComponentType>>> = {
  overview: lazy(async () => ({ default: (await import('./overview/OverviewPage')).OverviewPage })),
  members: lazy(async () => ({ default: (await import('./members/MembersPage')).MembersPage })),
  roles: lazy(async () => ({ default: (await import('./roles/RolesPage')).RolesPage })),
  departments: lazy(async () => ({
    default: (await import('./departments/DepartmentsPage')).DepartmentsPage,
  })),
  'sub-admins': lazy(async () => ({
    default: (await import('./sub-admins/SubAdminsPage')).SubAdminsPage,
  })),
  'shop-binding': lazy(async () => ({
    default: (await import('./shop-binding/ShopBindingPage')).ShopBindingPage,
  })),
  'permission-explorer': lazy(async () => ({
    default: (await import('./permission-explorer/PermissionExplorerPage')).PermissionExplorerPage,
  })),
  requests: lazy(async () => ({ default: (await import('./requests/RequestsPage')).RequestsPage })),
  'audit-log': lazy(async () => ({
    default: (await import('./audit-log/AuditLogPage')).AuditLogPage,
  })),
  'cloud-credentials': lazy(async () => ({
    default: (await import('./cloud-credentials/CloudCredentialsPage')).CloudCredentialsPage,
  })),
  'cloud-accounts': lazy(async () => ({
    default: (await import('./cloud-accounts/CloudAccountsPage')).CloudAccountsPage,
  })),
  sso: lazy(async () => ({ default: (await import('./sso/SsoPage')).SsoPage })),
  integrations: lazy(async () => ({
    default: (await import('./integrations/IntegrationsPage')).IntegrationsPage,
  })),
  notifications: lazy(async () => ({
    default: (await import('./notifications/NotificationsPage')).NotificationsPage,
  })),
};
