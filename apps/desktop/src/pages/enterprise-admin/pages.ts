import { lazy, type ComponentType, type LazyExoticComponent } from 'react';
import type { AdminPageKey } from './context';

// The page registry: each administration page's component under its key.
// A key without an entry shows its label and "pagePending". Add one line per
// page; each loads on first visit.

export const ADMIN_PAGES: Partial<Record<AdminPageKey, LazyExoticComponent<ComponentType>>> = {
  overview: lazy(async () => ({ default: (await import('./overview/OverviewPage')).OverviewPage })),
  members: lazy(async () => ({ default: (await import('./members/MembersPage')).MembersPage })),
};
