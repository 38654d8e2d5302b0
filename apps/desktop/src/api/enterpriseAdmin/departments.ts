import type { QueryClient } from '@tanstack/react-query';
import { bool, isObject, listOf, num, objects, str, text, type Json } from './decode';
import { adminPath, adminQuery, invalidateAreas } from './query';
import type { AdminApi } from './request';

export interface DepartmentNode {
  id: string;
  name: string;
  parentId: string | null;
  treePath: string;
  leaderUserId: string | null;
  leaderDisplayName: string | null;
  memberCount: number;
  description: string;
  children: DepartmentNode[];
}

export interface FlatDepartment extends DepartmentNode {
  depth: number;
}

export interface DepartmentMember {
  userId: string;
  displayName: string;
  email: string;
  isPrimary: boolean;
  isManager: boolean;
}

export function decodeDepartment(row: Json): DepartmentNode {
  return {
    id: text(row['id']),
    name: text(row['name']),
    parentId: str(row['parentId']) ?? null,
    treePath: text(row['treePath']),
    leaderUserId: str(row['leaderUserId']) ?? null,
    leaderDisplayName: str(row['leaderDisplayName']) ?? null,
    memberCount: num(row['memberCount']) ?? 0,
    description: text(row['description']),
    children: objects(row['children']).map(decodeDepartment),
  };
}

/** Depth-first, parents before their children. */
export function flattenDepartments(nodes: readonly DepartmentNode[], depth = 0): FlatDepartment[] {
  return nodes.flatMap((node) => [
    { ...node, depth },
    ...flattenDepartments(node.children, depth + 1),
  ]);
}

export function decodeDepartmentMember(row: Json): DepartmentMember | undefined {
  const userId = str(row['userId']);
  if (!userId) return undefined;
  return {
    userId,
    displayName: text(row['displayName']),
    email: text(row['email']),
    isPrimary: bool(row['isPrimary']) ?? false,
    isManager: bool(row['isManager']) ?? false,
  };
}

export async function readDepartmentTree(
  api: AdminApi,
  signal?: AbortSignal,
): Promise<DepartmentNode[]> {
  const answer = await api.get('/departments', { signal });
  const rows =
    isObject(answer) && Array.isArray(answer['tree']) ? objects(answer['tree']) : listOf(answer);
  return rows.map(decodeDepartment);
}

export async function readDepartmentMembers(
  api: AdminApi,
  id: string,
  signal?: AbortSignal,
): Promise<DepartmentMember[]> {
  const answer = await api.get(adminPath`/departments/${id}/members`, { signal });
  return listOf(answer)
    .map(decodeDepartmentMember)
    .filter((m): m is DepartmentMember => m !== undefined);
}

export interface DepartmentsData {
  tree: DepartmentNode[];
  flat: FlatDepartment[];
  available: boolean;
}

export async function readDepartments(
  api: AdminApi,
  signal?: AbortSignal,
): Promise<DepartmentsData> {
  try {
    const tree = await readDepartmentTree(api, signal);
    return { tree, flat: flattenDepartments(tree), available: true };
  } catch {
    return { tree: [], flat: [], available: false };
  }
}

export const departmentsQuery = (api: AdminApi) =>
  adminQuery('departments', api, [], readDepartments);

export const departmentMembersQuery = (api: AdminApi, id: string | null) =>
  adminQuery(
    'department-members',
    api,
    [id],
    (a, signal) => (id ? readDepartmentMembers(a, id, signal) : Promise.resolve([])),
    id !== null,
  );

export interface DepartmentDraft {
  name: string;
  parentId: string | null;
  description?: string;
}

/** The departments to add and to leave to go from `current` to `target`. */
export function membershipChanges(
  current: readonly string[],
  target: readonly string[],
): { add: string[]; remove: string[] } {
  return {
    add: target.filter((id) => !current.includes(id)),
    remove: current.filter((id) => !target.includes(id)),
  };
}

export function departmentWrites(api: AdminApi, client: QueryClient) {
  const done = () => invalidateAreas(client, 'departments', 'department-members', 'members');
  return {
    create: async (draft: DepartmentDraft) => {
      const body: Json = { name: draft.name };
      if (draft.parentId) body['parentId'] = draft.parentId;
      if (draft.description?.trim()) body['description'] = draft.description.trim();
      const created = await api.post('/departments', body);
      await done();
      return isObject(created) ? text(created['id']) : '';
    },
    update: async (id: string, draft: DepartmentDraft) => {
      await api.patch(adminPath`/departments/${id}`, {
        name: draft.name,
        description: draft.description ?? '',
        parentId: draft.parentId,
      });
      await done();
    },
    remove: async (id: string) => {
      await api.delete(adminPath`/departments/${id}`);
      await done();
    },
    setLeader: async (id: string, leaderUserId: string) => {
      await api.post(adminPath`/departments/${id}/set-leader`, { leaderUserId });
      await done();
    },
    addMembers: async (id: string, userIds: readonly string[]) => {
      const results = await Promise.allSettled(
        userIds.map((userId) => api.post(adminPath`/departments/${id}/members`, { userId })),
      );
      await done();
      const failed = results.find((r): r is PromiseRejectedResult => r.status === 'rejected');
      if (failed) throw failed.reason;
    },
    removeMember: async (id: string, userId: string) => {
      await api.delete(adminPath`/departments/${id}/members/${userId}`);
      await done();
    },
    /** Adds and removes memberships so that the user belongs to exactly `target`. */
    assign: async (userId: string, current: readonly string[], target: readonly string[]) => {
      const { add, remove } = membershipChanges(current, target);
      const results = await Promise.allSettled([
        ...add.map((id) => api.post(adminPath`/departments/${id}/members`, { userId })),
        ...remove.map((id) => api.delete(adminPath`/departments/${id}/members/${userId}`)),
      ]);
      await done();
      const failed = results.find((r): r is PromiseRejectedResult => r.status === 'rejected');
      if (failed) throw failed.reason;
    },
  };
}
