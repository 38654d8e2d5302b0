import { Button } from '@heroui/react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { TriangleAlert } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import { isPlatformOnlyScope } from '@/api/enterpriseAdmin/catalogue/catalogue';
import { directScopesQuery, memberWrites, type Member } from '@/api/enterpriseAdmin/members';
import { scopesOfRoles, type Role } from '@/api/enterpriseAdmin/roles';
import { errorMessage } from '@/api/errors';
import { SideDrawer } from '@/components/SideDrawer';
import { useEnterpriseAdminApi, usePageContext } from '../context';
import { ScopePicker } from '../scopes/ScopePicker';
import { memberTitle } from './EffectivePermissionsDrawer';

/**
 * The scopes to send back: the edited additions, plus every stored direct
 * scope the editor did not show (those a role grants as well), unchanged.
 */
export function directScopesToSave(
  stored: readonly string[],
  roleScopes: readonly string[],
  edited: readonly string[],
): string[] {
  const fromRole = new Set(roleScopes);
  const kept = stored.filter((s) => fromRole.has(s));
  return [...new Set([...kept, ...edited])];
}

function Editor({
  member,
  roles,
  onViewEffective,
}: {
  member: Member;
  roles: readonly Role[];
  onViewEffective: () => void;
}): ReactElement {
  const api = useEnterpriseAdminApi();
  const client = useQueryClient();
  const { t, scopes } = usePageContext();
  const stored = useQuery(directScopesQuery(api, member.id));
  const roleScopes = scopesOfRoles(roles, member.roleIds);
  const [edited, setEdited] = useState<string[] | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [saved, setSaved] = useState(false);
  const storedScopes = stored.data?.scopes ?? [];
  const initial = storedScopes.filter((s) => !roleScopes.includes(s));
  const current = edited ?? initial;
  const loadFailed = stored.isError;
  const unavailable = stored.data?.available === false;
  const canSave = stored.isSuccess && !unavailable && !busy;
  const save = async (): Promise<void> => {
    setBusy(true);
    setError(null);
    setSaved(false);
    try {
      await memberWrites(api, client).setDirectScopes(
        member.id,
        directScopesToSave(storedScopes, roleScopes, current),
      );
      setEdited(null);
      setSaved(true);
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="flex flex-col gap-3">
      <p className="flex items-start gap-2 rounded-lg border border-warning p-2 text-sm text-foreground">
        <TriangleAlert size={16} aria-hidden="true" className="mt-0.5 shrink-0 text-warning" />
        {t('members.directScopes.warning')}
      </p>
      {loadFailed && (
        <p role="alert" className="text-sm text-danger">
          {t('members.directScopes.loadFailed')}: {errorMessage(stored.error)}
        </p>
      )}
      {unavailable && <p className="text-sm text-muted">{t('members.directScopes.unavailable')}</p>}
      <p className="text-sm text-muted">
        {t('members.directScopes.roleScopeCount', { count: roleScopes.length })} ·{' '}
        {t('members.directScopes.selectedCount', { count: current.length })}
      </p>
      {stored.isSuccess && !unavailable && (
        <ScopePicker
          selected={current}
          readOnly={roleScopes}
          onChange={(next) => {
            setEdited(next);
            setSaved(false);
          }}
          disabledReason={(name) =>
            isPlatformOnlyScope(name) && !scopes.isPlatformAdmin ? t('noPermission') : undefined
          }
        />
      )}
      {error && (
        <p role="alert" className="text-sm text-danger">
          {error}
        </p>
      )}
      {saved && (
        <p role="status" className="text-sm text-success">
          {t('members.directScopes.saved')}
        </p>
      )}
      <div className="flex flex-wrap justify-end gap-2">
        <Button variant="tertiary" onPress={onViewEffective}>
          {t('members.directScopes.viewEffective')}
        </Button>
        <Button isDisabled={!canSave} onPress={() => void save()}>
          {t('members.directScopes.save')}
        </Button>
      </div>
    </div>
  );
}

export function DirectScopesDrawer({
  member,
  roles,
  onClose,
  onViewEffective,
}: {
  member: Member | null;
  roles: readonly Role[];
  onClose: () => void;
  onViewEffective: (member: Member) => void;
}): ReactElement {
  const { t } = usePageContext();
  return (
    <SideDrawer
      open={member !== null}
      title={member ? t('members.directScopes.title', { name: memberTitle(member) }) : ''}
      subtitle={member?.primaryEmail}
      onClose={onClose}
    >
      {member && (
        <Editor
          key={member.id}
          member={member}
          roles={roles}
          onViewEffective={() => {
            onViewEffective(member);
          }}
        />
      )}
    </SideDrawer>
  );
}
