import type { ShopShare } from '@/api/enterpriseAdmin/shops';

// The shop access page's rules apart from its view.

export function matchesShare(share: ShopShare, search: string, permission: string): boolean {
  if (permission !== 'all' && share.permission !== permission) return false;
  const needle = search.trim().toLowerCase();
  if (needle === '') return true;
  return [share.shopName, share.userDisplayName, share.userEmail, share.shopId, share.userId].some(
    (v) => v.toLowerCase().includes(needle),
  );
}

/** "Select visible": clears the shown ids when all are chosen, else adds them. */
export function toggleVisible(chosen: readonly string[], shown: readonly string[]): string[] {
  const all = shown.length > 0 && shown.every((id) => chosen.includes(id));
  if (all) return chosen.filter((id) => !shown.includes(id));
  return [...new Set([...chosen, ...shown])];
}

/** The first eight names and how many more there are. */
export function chipsOf(names: readonly string[], max = 8): { shown: string[]; more: number } {
  return { shown: names.slice(0, max), more: Math.max(0, names.length - max) };
}

export interface GrantSides {
  shops: number;
  groups: number;
  users: number;
  depts: number;
  groupsAvailable: boolean;
  departmentsAvailable: boolean;
}

/** Whether both sides of a grant are chosen (groups and departments count only where offered). */
export function canGrant(s: GrantSides): boolean {
  const shopSide = s.shops > 0 || (s.groupsAvailable && s.groups > 0);
  const userSide = s.users > 0 || (s.groupsAvailable && s.departmentsAvailable && s.depts > 0);
  return shopSide && userSide;
}
