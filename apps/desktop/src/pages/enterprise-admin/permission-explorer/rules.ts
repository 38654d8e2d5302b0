import { FULL_COVERAGE_SHARE, roleCoverage } from '@/api/enterpriseAdmin/catalogue/catalogue';
import type { EffectivePermissions, Member } from '@/api/enterpriseAdmin/members';

// The permission explorer's rules apart from its view.

export const PAGE_SIZE = 25;

export interface ExplorerFilter {
  search: string;
  roleId: string;
  deptId: string;
}

export function passes(member: Member, f: ExplorerFilter): boolean {
  const needle = f.search.trim().toLowerCase();
  if (
    needle !== '' &&
    ![member.name, member.username, member.primaryEmail].some((v) =>
      v.toLowerCase().includes(needle),
    )
  )
    return false;
  if (f.roleId !== '' && !member.roleIds.includes(f.roleId)) return false;
  if (f.deptId !== '' && !member.departments.some((d) => d.deptId === f.deptId)) return false;
  return true;
}

/** How many rows to show and what "load more" offers next (0 when all are shown). */
export function paging(passing: number, limit: number): { shown: number; next: number } {
  const shown = Math.min(passing, limit);
  return { shown, next: Math.min(PAGE_SIZE, passing - shown) };
}

/** The columns: the union of the loaded answers' modules (or shops), sorted. */
export function columnsOf(
  answers: readonly (EffectivePermissions | null | undefined)[],
  dim: 'module' | 'shop',
): string[] {
  const out = new Set<string>();
  for (const a of answers) {
    if (!a) continue;
    if (dim === 'module') for (const m of a.modules) out.add(m.app);
    else for (const s of a.shops) out.add(s.shopId);
  }
  return [...out].sort();
}

export type ModuleCell = { kind: 'none' } | { kind: 'granted' } | { kind: 'level'; level: number };

/** A module cell: its level, "granted" for a module listed without one, else none. */
export function moduleCell(perms: EffectivePermissions, app: string): ModuleCell {
  const level = perms.dataScopePerModule[app];
  if (level !== undefined) return { kind: 'level', level };
  return perms.modules.some((m) => m.app === app) ? { kind: 'granted' } : { kind: 'none' };
}

export function shopCell(perms: EffectivePermissions, shopId: string): string | null {
  return perms.shops.find((s) => s.shopId === shopId)?.permission ?? null;
}

export type CoverageCell =
  | { kind: 'none' }
  | { kind: 'full'; held: number; total: number }
  | { kind: 'partial'; held: number; total: number; missing: string[] };

export function coverageCell(roleScopes: readonly string[], namespace: string): CoverageCell {
  const c = roleCoverage(roleScopes, namespace);
  if (c.held === 0) return { kind: 'none' };
  if (c.held / c.total >= FULL_COVERAGE_SHARE)
    return { kind: 'full', held: c.held, total: c.total };
  return { kind: 'partial', held: c.held, total: c.total, missing: c.missing };
}
