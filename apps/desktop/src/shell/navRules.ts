// Which navigation the user sees, which group a location belongs to, and the
// breadcrumbs for it. Pure functions over the navigation model.

import { isDivider } from '@/navigation/model';
import type { NavChild, NavGroup, NavItem } from '@/navigation/model';

export { filterNavigation } from '@/auth/scopes';

export interface ShellLocation {
  pathname: string;
  /** With or without the leading "?". */
  search: string;
}

export function itemsOf(group: NavGroup): NavItem[] {
  return group.children.filter((c: NavChild): c is NavItem => !isDivider(c));
}

interface SplitPath {
  path: string;
  query?: { name: string; value: string };
}

function splitItemPath(itemPath: string): SplitPath {
  const at = itemPath.indexOf('?');
  if (at < 0) return { path: itemPath };
  const params = new URLSearchParams(itemPath.slice(at + 1));
  const first = [...params.entries()][0];
  const path = itemPath.slice(0, at);
  return first ? { path, query: { name: first[0], value: first[1] } } : { path };
}

export function itemBasePath(item: NavItem): string {
  return splitItemPath(item.path).path;
}

/** Exact match: same path and, with a query on the item, the same parameter value. */
export function itemMatchesExactly(item: NavItem, location: ShellLocation): boolean {
  const { path, query } = splitItemPath(item.path);
  if (path !== location.pathname) return false;
  const params = new URLSearchParams(location.search);
  if (query) return params.get(query.name) === query.value;
  const tab = params.get('tab');
  return tab === null || tab === 'all';
}

function isPrefixMatch(item: NavItem, pathname: string): boolean {
  const base = itemBasePath(item);
  return base !== '/' && (pathname === base || pathname.startsWith(`${base}/`));
}

export function activeGroup(
  groups: readonly NavGroup[],
  location: ShellLocation,
): NavGroup | undefined {
  return (
    groups.find((g) => itemsOf(g).some((i) => itemMatchesExactly(i, location))) ??
    groups.find((g) => itemsOf(g).some((i) => isPrefixMatch(i, location.pathname)))
  );
}

/** A group opens a pop-over only with two or more items and without `hidePanel`. */
export function opensPanel(group: NavGroup): boolean {
  return group.hidePanel !== true && itemsOf(group).length > 1;
}

export interface Crumb {
  label: string;
  to?: string;
}

export type Translate = (key: string) => string;

export function breadcrumbs(
  groups: readonly NavGroup[],
  location: ShellLocation,
  t: Translate,
  offSidebarCrumbs?: Readonly<Record<string, string>>,
): Crumb[] {
  const off = offSidebarCrumbs?.[location.pathname];
  if (off !== undefined) return [{ label: t(off) }];

  for (const group of groups) {
    const items = itemsOf(group);
    const item = items.find((i) => itemMatchesExactly(i, location));
    if (!item) continue;
    const first = items[0];
    const crumbItem: Crumb = { label: t(item.labelKey), to: item.path };
    if (items.length === 1 && itemBasePath(item) === '/') return [crumbItem];
    return [{ label: t(group.labelKey), ...(first ? { to: first.path } : {}) }, crumbItem];
  }

  for (const group of groups) {
    const items = itemsOf(group);
    const item = items.find((i) => {
      const base = itemBasePath(i);
      return base !== '/' && location.pathname.startsWith(`${base}/`);
    });
    if (!item) continue;
    const rest = location.pathname.slice(itemBasePath(item).length + 1);
    const segment = rest.split('/')[0] ?? '';
    const first = items[0];
    return [
      { label: t(group.labelKey), ...(first ? { to: first.path } : {}) },
      { label: `${t(item.labelKey)} · ${segment}`, to: location.pathname },
    ];
  }

  const firstGroup = groups[0];
  return [{ label: firstGroup ? t(firstGroup.labelKey) : '首页' }];
}

export interface PopoverAnchor {
  top?: number;
  bottom?: number;
}

/** Buttons in the lower half anchor the pop-over's bottom edge, the rest its top. */
export function popoverAnchor(
  button: { top: number; bottom: number },
  windowHeight: number,
): PopoverAnchor {
  if (button.top > windowHeight / 2) return { bottom: Math.max(8, windowHeight - button.bottom) };
  return { top: Math.max(8, button.top) };
}
