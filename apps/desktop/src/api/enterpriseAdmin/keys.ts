// Every administration query key: "enterprise-admin", the area, the
// enterprise, then the parameters. Invalidating [ROOT, area] reaches every
// enterprise's queries of that area.

export const ROOT = 'enterprise-admin';

export type AdminArea =
  | 'overview'
  | 'members'
  | 'roles'
  | 'departments'
  | 'department-members'
  | 'sub-admins'
  | 'sub-admin-templates'
  | 'shop-binding'
  | 'shop-groups'
  | 'shop-group-members'
  | 'shop-options'
  | 'resource-grants'
  | 'direct-scopes'
  | 'effective-permissions'
  | 'permission-requests'
  | 'request-targets'
  | 'sso'
  | 'integrations'
  | 'notification-catalog'
  | 'notification-preferences'
  | 'quiet-hours'
  | 'cloud-credentials'
  | 'cloud-accounts'
  | 'cloud-diagnosis'
  | 'audit-log';

/** How long an answer stays fresh, by area (milliseconds). */
export const FRESH_TIME: Readonly<Record<AdminArea, number>> = {
  overview: 30_000,
  members: 20_000,
  roles: 20_000,
  departments: 20_000,
  'sub-admins': 20_000,
  'sub-admin-templates': 20_000,
  'shop-binding': 20_000,
  'shop-groups': 20_000,
  sso: 20_000,
  'cloud-credentials': 20_000,
  'cloud-accounts': 20_000,
  integrations: 15_000,
  'permission-requests': 15_000,
  'effective-permissions': 15_000,
  'department-members': 10_000,
  'shop-group-members': 10_000,
  'resource-grants': 10_000,
  'direct-scopes': 10_000,
  'audit-log': 10_000,
  'shop-options': 60_000,
  'request-targets': 60_000,
  'notification-catalog': 300_000,
  'notification-preferences': 5_000,
  'quiet-hours': 5_000,
  'cloud-diagnosis': 5_000,
};

/** Areas whose failed reads are shown at once instead of retried. */
export const NOT_RETRIED: ReadonlySet<AdminArea> = new Set<AdminArea>([
  'shop-groups',
  'effective-permissions',
  'sso',
  'integrations',
  'cloud-credentials',
  'cloud-accounts',
  'cloud-diagnosis',
  'audit-log',
]);

export function areaKey(area: AdminArea): readonly unknown[] {
  return [ROOT, area];
}

export function adminKey(
  area: AdminArea,
  enterpriseId: string | null,
  ...params: unknown[]
): readonly unknown[] {
  return [ROOT, area, enterpriseId ?? '', ...params];
}
