import { useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import type { ReactElement, ReactNode } from 'react';
import { departmentWrites, type FlatDepartment } from '@/api/enterpriseAdmin/departments';
import { memberWrites, type Member } from '@/api/enterpriseAdmin/members';
import type { Role } from '@/api/enterpriseAdmin/roles';
import { errorMessage } from '@/api/errors';
import { CheckBox } from '@/components/CheckBox';
import { TextInput } from '@/components/Field';
import { FormDialog } from '@/components/FormDialog';
import { useEnterpriseAdminApi, usePageContext } from '../context';

/** An address worth sending an invitation to. */
export function isInvitableEmail(email: string): boolean {
  return email.trim().includes('@');
}

function toggled(list: readonly string[], id: string): string[] {
  return list.includes(id) ? list.filter((x) => x !== id) : [...list, id];
}

function RoleChecks({
  roles,
  chosen,
  onChange,
  showSystem = false,
}: {
  roles: readonly Role[];
  chosen: readonly string[];
  onChange: (next: string[]) => void;
  showSystem?: boolean;
}): ReactElement {
  const { t } = usePageContext();
  if (roles.length === 0)
    return <p className="text-sm text-muted">{t('members.noRolesDefined')}</p>;
  return (
    <ul className="flex flex-col gap-1">
      {roles.map((role) => (
        <li key={role.id}>
          <CheckBox
            checked={chosen.includes(role.id)}
            onChange={() => {
              onChange(toggled(chosen, role.id));
            }}
            label={
              <span className="flex items-center gap-2">
                {role.label || role.name}
                {showSystem && <span className="font-mono text-xs text-muted">{role.name}</span>}
                {showSystem && role.isSystem && (
                  <span className="rounded bg-default px-1 text-xs">{t('members.systemTag')}</span>
                )}
              </span>
            }
          />
        </li>
      ))}
    </ul>
  );
}

/** Runs a write for a dialog: busy while it runs, its failure kept for the dialog to show. */
function useDialogWrite() {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const run = async (write: () => Promise<unknown>, onDone: () => void): Promise<void> => {
    setBusy(true);
    setError(null);
    try {
      await write();
      onDone();
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  };
  return { busy, error, setError, run };
}

export function InviteDialog({
  open,
  roles,
  onClose,
}: {
  open: boolean;
  roles: readonly Role[];
  onClose: () => void;
}): ReactElement {
  const api = useEnterpriseAdminApi();
  const client = useQueryClient();
  const { t } = usePageContext();
  const [email, setEmail] = useState('');
  const [chosen, setChosen] = useState<string[]>([]);
  const write = useDialogWrite();
  const close = (): void => {
    setEmail('');
    setChosen([]);
    write.setError(null);
    onClose();
  };
  return (
    <FormDialog
      isOpen={open}
      title={t('members.inviteModalTitle')}
      submitText={t('members.sendInvitation')}
      cancelText={t('members.cancel')}
      busy={write.busy}
      error={write.error}
      onCancel={close}
      onSubmit={() => {
        if (!isInvitableEmail(email)) {
          write.setError(t('members.invalidEmail'));
          return;
        }
        void write.run(() => memberWrites(api, client).invite(email.trim(), chosen), close);
      }}
    >
      <TextInput
        label={t('members.fieldEmail')}
        type="email"
        value={email}
        onChange={setEmail}
        autoFocus
      />
      <fieldset className="flex flex-col gap-1">
        <legend className="text-sm font-medium">{t('members.assignRoles')}</legend>
        <RoleChecks roles={roles} chosen={chosen} onChange={setChosen} />
      </fieldset>
    </FormDialog>
  );
}

/** A dialog choosing a set of ids, saved in one write; it stays open on failure. */
function ChoiceDialog({
  open,
  title,
  stored,
  save,
  onClose,
  children,
}: {
  open: boolean;
  title: string;
  stored: readonly string[];
  save: (chosen: string[]) => Promise<unknown>;
  onClose: () => void;
  children: (current: string[], choose: (next: string[]) => void) => ReactNode;
}): ReactElement {
  const { t } = usePageContext();
  const [chosen, setChosen] = useState<string[] | null>(null);
  const write = useDialogWrite();
  const close = (): void => {
    setChosen(null);
    write.setError(null);
    onClose();
  };
  const current = chosen ?? [...stored];
  return (
    <FormDialog
      isOpen={open}
      title={title}
      submitText={t('members.save')}
      cancelText={t('members.cancel')}
      busy={write.busy}
      error={write.error}
      onCancel={close}
      onSubmit={() => void write.run(() => save(current), close)}
    >
      {children(current, setChosen)}
    </FormDialog>
  );
}

export function RolesDialog({
  member,
  roles,
  onClose,
}: {
  member: Member | null;
  roles: readonly Role[];
  onClose: () => void;
}): ReactElement {
  const api = useEnterpriseAdminApi();
  const client = useQueryClient();
  const { t } = usePageContext();
  return (
    <ChoiceDialog
      open={member !== null}
      title={t('members.editRoles')}
      stored={member?.roleIds ?? []}
      save={(ids) =>
        member ? memberWrites(api, client).setRoles(member.id, ids) : Promise.resolve()
      }
      onClose={onClose}
    >
      {(current, choose) => (
        <RoleChecks roles={roles} chosen={current} onChange={choose} showSystem />
      )}
    </ChoiceDialog>
  );
}

export function DepartmentsDialog({
  member,
  departments,
  onClose,
}: {
  member: Member | null;
  departments: readonly FlatDepartment[];
  onClose: () => void;
}): ReactElement {
  const api = useEnterpriseAdminApi();
  const client = useQueryClient();
  const { t } = usePageContext();
  const stored = member?.departments.map((d) => d.deptId) ?? [];
  return (
    <ChoiceDialog
      open={member !== null}
      title={t('members.assignDept')}
      stored={stored}
      save={(ids) =>
        member ? departmentWrites(api, client).assign(member.id, stored, ids) : Promise.resolve()
      }
      onClose={onClose}
    >
      {(current, choose) =>
        departments.length === 0 ? (
          <p className="text-sm text-muted">{t('members.noDeptDefined')}</p>
        ) : (
          <ul className="flex flex-col gap-1">
            {departments.map((d) => (
              <li key={d.id} style={{ paddingLeft: `${String(d.depth * 14)}px` }}>
                <CheckBox
                  checked={current.includes(d.id)}
                  onChange={() => {
                    choose(toggled(current, d.id));
                  }}
                  label={
                    <span className="flex items-center gap-2">
                      {d.name}
                      <span className="text-xs text-muted">
                        {t('members.deptMemberCount', { count: d.memberCount })}
                      </span>
                    </span>
                  }
                />
              </li>
            ))}
          </ul>
        )
      }
    </ChoiceDialog>
  );
}
