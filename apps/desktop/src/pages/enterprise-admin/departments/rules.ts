import type { DepartmentNode, FlatDepartment } from '@/api/enterpriseAdmin/departments';

// The departments page's rules apart from its view.

/** Whether `path` is `ancestor` itself or lies below it, compared with the separator ("/a/12" is not below "/a/1"). */
export function isSelfOrBelow(path: string, ancestor: string): boolean {
  return path === ancestor || path.startsWith(`${ancestor}/`);
}

/** The departments a department may move under: all but itself and its descendants. */
export function parentChoices(
  flat: readonly FlatDepartment[],
  editing: DepartmentNode | null,
): FlatDepartment[] {
  if (!editing) return [...flat];
  return flat.filter((d) => d.id !== editing.id && !isSelfOrBelow(d.treePath, editing.treePath));
}

export interface TreeView {
  /** Ids to draw; all when there is no search. */
  shown: ReadonlySet<string> | null;
  /** Ids whose children are opened by the search. */
  expanded: ReadonlySet<string>;
}

/** The nodes whose names contain `search` (ignoring case) and all their ancestors, those opened. */
export function searchTree(nodes: readonly DepartmentNode[], search: string): TreeView {
  const needle = search.trim().toLowerCase();
  if (needle === '') return { shown: null, expanded: new Set() };
  const shown = new Set<string>();
  const expanded = new Set<string>();
  const walk = (node: DepartmentNode, ancestors: readonly string[]): void => {
    if (node.name.toLowerCase().includes(needle)) {
      shown.add(node.id);
      for (const a of ancestors) {
        shown.add(a);
        expanded.add(a);
      }
    }
    for (const child of node.children) walk(child, [...ancestors, node.id]);
  };
  for (const node of nodes) walk(node, []);
  return { shown, expanded };
}

export type DeleteBlock =
  | { key: 'departments.blockHasChildren' }
  | { key: 'departments.blockHasMembers'; count: number }
  | null;

/** Why a department may not be deleted yet, if it may not. */
export function deleteBlock(node: DepartmentNode, memberCount: number): DeleteBlock {
  if (node.children.length > 0) return { key: 'departments.blockHasChildren' };
  if (memberCount > 0) return { key: 'departments.blockHasMembers', count: memberCount };
  return null;
}
