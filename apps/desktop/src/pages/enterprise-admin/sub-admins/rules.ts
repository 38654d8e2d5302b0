import type { GrantDraft, SubAdminGrant, SubAdminTemplate } from '@/api/enterpriseAdmin/subAdmins';

// The sub-administrators page's rules apart from its view.

export function draftOf(grant: SubAdminGrant | null): GrantDraft {
  return {
    userId: grant?.userId ?? '',
    moduleScopes: grant ? [...grant.moduleScopes] : [],
    dataScope: grant?.dataScope ?? 5,
    managedDeptIds: grant ? [...grant.managedDeptIds] : [],
    managedShopIds: grant ? [...grant.managedShopIds] : [],
    moduleDataScopes: grant?.moduleDataScopes ? { ...grant.moduleDataScopes } : {},
    notes: grant?.notes ?? '',
  };
}

/** A template replaces the patterns and the global level and clears the per-module levels. */
export function applyTemplate(draft: GrantDraft, template: SubAdminTemplate): GrantDraft {
  return {
    ...draft,
    moduleScopes: [...template.moduleScopes],
    dataScope: template.dataScope,
    moduleDataScopes: {},
  };
}

/** Removing a pattern drops its own level too. */
export function removePattern(draft: GrantDraft, pattern: string): GrantDraft {
  const levels = Object.fromEntries(
    Object.entries(draft.moduleDataScopes).filter(([k]) => k !== pattern),
  );
  return {
    ...draft,
    moduleScopes: draft.moduleScopes.filter((p) => p !== pattern),
    moduleDataScopes: levels,
  };
}

export function grantMatches(grant: SubAdminGrant, search: string): boolean {
  const needle = search.trim().toLowerCase();
  if (needle === '') return true;
  return [grant.userDisplayName, grant.userEmail, grant.userId, ...grant.moduleScopes].some((v) =>
    v.toLowerCase().includes(needle),
  );
}
