import {
  SCOPE_PICKER_GROUPS,
  type PickerCategory,
  type PickerNamespace,
} from '@/api/enterpriseAdmin/catalogue/catalogue';

// The scope picker's rules, apart from its view. "Shown" means what the
// current search leaves visible; Select all and Clear act only on shown,
// selectable scopes, so a selection the picker never shows (platform
// operators' scopes, names outside the catalogue) survives both.

export type IsSelectable = (name: string) => boolean;

function matches(text: string, needle: string): boolean {
  return text.toLowerCase().includes(needle);
}

/** The groups with only the scopes matching `search` (all of them when it is blank). */
export function shownGroups(
  search: string,
  groups: readonly PickerNamespace[] = SCOPE_PICKER_GROUPS,
): PickerNamespace[] {
  const needle = search.trim().toLowerCase();
  if (needle === '') return [...groups];
  const out: PickerNamespace[] = [];
  for (const ns of groups) {
    const categories: PickerCategory[] = [];
    for (const category of ns.categories) {
      const scopes = category.scopes.filter(
        (s) =>
          matches(s.name, needle) ||
          matches(s.description, needle) ||
          matches(category.label, needle) ||
          matches(ns.label, needle),
      );
      if (scopes.length > 0) categories.push({ ...category, scopes });
    }
    if (categories.length > 0) out.push({ ...ns, categories });
  }
  return out;
}

function shownNames(groups: readonly PickerNamespace[]): string[] {
  return groups.flatMap((ns) => ns.categories.flatMap((c) => c.scopes.map((s) => s.name)));
}

export function selectAllShown(
  selected: readonly string[],
  groups: readonly PickerNamespace[],
  isSelectable: IsSelectable,
): string[] {
  const out = new Set(selected);
  for (const name of shownNames(groups)) if (isSelectable(name)) out.add(name);
  return [...out];
}

export function clearShown(
  selected: readonly string[],
  groups: readonly PickerNamespace[],
  isSelectable: IsSelectable,
): string[] {
  const drop = new Set(shownNames(groups).filter(isSelectable));
  return selected.filter((name) => !drop.has(name));
}

export interface CategoryState {
  checked: boolean;
  indeterminate: boolean;
  disabled: boolean;
  selectedCount: number;
  shownCount: number;
}

export function categoryState(
  category: PickerCategory,
  selected: ReadonlySet<string>,
  isSelectable: IsSelectable,
): CategoryState {
  const names = category.scopes.map((s) => s.name);
  const selectable = names.filter(isSelectable);
  const selectedCount = names.filter((n) => selected.has(n)).length;
  const allSelectable = selectable.length > 0 && selectable.every((n) => selected.has(n));
  return {
    checked: allSelectable,
    indeterminate: !allSelectable && selectedCount > 0,
    disabled: selectable.length === 0,
    selectedCount,
    shownCount: names.length,
  };
}

/** Selects every selectable shown scope of the category, or removes them when all were selected. */
export function toggleCategory(
  selected: readonly string[],
  category: PickerCategory,
  isSelectable: IsSelectable,
): string[] {
  const selectable = category.scopes.map((s) => s.name).filter(isSelectable);
  const set = new Set(selected);
  const all = selectable.every((n) => set.has(n));
  for (const n of selectable) {
    if (all) set.delete(n);
    else set.add(n);
  }
  return [...set];
}

export function toggleScope(selected: readonly string[], name: string): string[] {
  return selected.includes(name) ? selected.filter((n) => n !== name) : [...selected, name];
}
