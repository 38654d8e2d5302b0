import type { Role } from '@/api/enterpriseAdmin/roles';

// The roles page's rules apart from its view.

/** Whether two scope (or field) lists hold the same names, in any order. */
export function sameSet(a: readonly string[], b: readonly string[]): boolean {
  const left = new Set(a);
  const right = new Set(b);
  return left.size === right.size && [...left].every((x) => right.has(x));
}

/** The hidden fields after adding `text`: trimmed, "entity.field", duplicates ignored. */
export function addField(fields: readonly string[], text: string): string[] | null {
  const field = text.trim();
  if (!/^[A-Za-z_][A-Za-z0-9_]*\.[A-Za-z_][A-Za-z0-9_]*$/.test(field)) return null;
  return fields.includes(field) ? [...fields] : [...fields, field];
}

export interface RoleFilter {
  search: string;
  includeSystem: boolean;
  showDeprecated: boolean;
}

export function filterRoles(roles: readonly Role[], f: RoleFilter): Role[] {
  const needle = f.search.trim().toLowerCase();
  return roles.filter(
    (r) =>
      (f.includeSystem || !r.isSystem) &&
      (f.showDeprecated || r.deprecated === undefined) &&
      (needle === '' ||
        [r.label, r.name, r.description].some((v) => v.toLowerCase().includes(needle))),
  );
}
