import type { Member } from '@/api/enterpriseAdmin/members';

// The members page's rules apart from its view.

export function matchesSearch(member: Member, search: string): boolean {
  const needle = search.trim().toLowerCase();
  if (needle === '') return true;
  return [member.name, member.username, member.primaryEmail].some((v) =>
    v.toLowerCase().includes(needle),
  );
}

export interface MemberCounts {
  total: number;
  activated: number;
  pending: number;
  noRole: number;
}

export function memberCounts(members: readonly Member[]): MemberCounts {
  return {
    total: members.length,
    activated: members.filter((m) => m.activated).length,
    pending: members.filter((m) => !m.activated).length,
    noRole: members.filter((m) => m.roleIds.length === 0 && m.roleNames.length === 0).length,
  };
}

/** Up to `max` items and the number left over. */
export function firstOf<T>(items: readonly T[], max: number): { shown: T[]; more: number } {
  return { shown: items.slice(0, max), more: Math.max(0, items.length - max) };
}
