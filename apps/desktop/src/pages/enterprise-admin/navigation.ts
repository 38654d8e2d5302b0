import type { LucideIcon } from 'lucide-react';
import {
  Bell,
  Building2,
  Cloud,
  Fingerprint,
  GitPullRequestArrow,
  History,
  KeyRound,
  KeySquare,
  LayoutDashboard,
  Plug,
  ScanSearch,
  ShieldCheck,
  Store,
  Users,
} from 'lucide-react';
import {
  ADMIN_PAGES,
  resolveAdminPage,
  visibleAdminPages,
  type AdminPageKey,
  type ScopeContext,
} from '@/auth/scopes';

// The console's rail: the pages and visibility of auth/scopes.ts, with their
// icons, grouped as the menu shows them.

const ICONS: Readonly<Record<AdminPageKey, LucideIcon>> = {
  overview: LayoutDashboard,
  members: Users,
  roles: KeyRound,
  departments: Building2,
  'sub-admins': ShieldCheck,
  'shop-binding': Store,
  'permission-explorer': ScanSearch,
  requests: GitPullRequestArrow,
  sso: Fingerprint,
  integrations: Plug,
  notifications: Bell,
  'cloud-credentials': KeySquare,
  'cloud-accounts': Cloud,
  'audit-log': History,
};

const PREFIX = 'enterpriseAdmin.';
const below = (key: string): string => (key.startsWith(PREFIX) ? key.slice(PREFIX.length) : key);

export interface AdminNavItem {
  key: AdminPageKey;
  /** Below "enterpriseAdmin.". */
  labelKey: string;
  icon: LucideIcon;
}

export interface AdminNavGroup {
  /** Below "enterpriseAdmin."; none for the overview's group. */
  titleKey?: string;
  items: AdminNavItem[];
}

function item(key: AdminPageKey, labelKey: string): AdminNavItem {
  return { key, labelKey: below(labelKey), icon: ICONS[key] };
}

/** The groups and items the user may see, in menu order; a group left empty is dropped. */
export function visibleNavigation(scopes: ScopeContext): AdminNavGroup[] {
  const groups: AdminNavGroup[] = [];
  for (const page of visibleAdminPages(scopes)) {
    const titleKey = page.groupKey ? below(page.groupKey) : undefined;
    const last = groups.at(-1);
    if (last && last.titleKey === titleKey) last.items.push(item(page.key, page.labelKey));
    else {
      const group: AdminNavGroup = { items: [item(page.key, page.labelKey)] };
      if (titleKey) group.titleKey = titleKey;
      groups.push(group);
    }
  }
  return groups;
}

/** The first visible page, or "overview" when none is. */
export function initialPage(scopes: ScopeContext): AdminPageKey {
  return resolveAdminPage(scopes);
}

/** The page to show for a request: itself when the user may see it, else the initial page. */
export function resolvePage(
  requested: AdminPageKey | undefined,
  scopes: ScopeContext,
): AdminPageKey {
  return resolveAdminPage(scopes, requested);
}

export function navItem(key: AdminPageKey): AdminNavItem | undefined {
  const page = ADMIN_PAGES.find((p) => p.key === key);
  return page ? item(page.key, page.labelKey) : undefined;
}
