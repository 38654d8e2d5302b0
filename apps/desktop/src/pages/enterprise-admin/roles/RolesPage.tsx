import { Button, Chip } from '@heroui/react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { Archive, KeyRound, Plus, RotateCcw, Shield } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import { isValidRoleName, roleWrites, rolesQuery, type Role } from '@/api/enterpriseAdmin/roles';
import { errorMessage } from '@/api/errors';
import { CheckBox } from '@/components/CheckBox';
import { useConfirm } from '@/components/confirm';
import { DataTable, type DataColumn, type RowAction } from '@/components/DataTable';
import { Select, TextInput } from '@/components/Field';
import { FormDialog } from '@/components/FormDialog';
import { NoticeBar } from '@/components/NoticeBar';
import { useNotice } from '@/components/notice';
import { AdminPageHeader, EmptyPanel, RequireEnterprise } from '../common';
import { useEnterpriseAdminApi, usePageContext } from '../context';
import { RoleDrawer } from './RoleDrawer';
import { filterRoles } from './rules';

/** Why a new role's identifier is refused (a text key), or null when it is fine. */
export function roleNameProblem(name: string): 'roles.nameRequired' | 'roles.nameInvalid' | null {
  if (name.trim() === '') return 'roles.nameRequired';
  return isValidRoleName(name.trim()) ? null : 'roles.nameInvalid';
}

function CreateDialog({
  open,
  roles,
  onClose,
  onCreated,
}: {
  open: boolean;
  roles: readonly Role[];
  onClose: () => void;
  onCreated: (name: string) => void;
}): ReactElement {
  const api = useEnterpriseAdminApi();
  const client = useQueryClient();
  const { t } = usePageContext();
  const [name, setName] = useState('');
  const [description, setDescription] = useState('');
  const [template, setTemplate] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const close = (): void => {
    setName('');
    setDescription('');
    setTemplate('');
    setError(null);
    onClose();
  };
  const templates = roles.filter((r) => r.deprecated === undefined);
  const create = async (): Promise<void> => {
    const problem = roleNameProblem(name);
    if (problem) {
      setError(t(problem));
      return;
    }
    setBusy(true);
    setError(null);
    try {
      const from = templates.find((r) => r.id === template);
      await roleWrites(api, client).create({
        name: name.trim(),
        description,
        scopeNames: from ? from.scopes : [],
      });
      onCreated(name.trim());
      close();
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <FormDialog
      isOpen={open}
      title={t('roles.createTitle')}
      submitText={busy ? t('roles.creating') : t('roles.create')}
      cancelText={t('roles.cancel')}
      busy={busy}
      error={error}
      onCancel={close}
      onSubmit={() => void create()}
    >
      <TextInput
        label={t('roles.fieldName')}
        description={t('roles.fieldNameHint')}
        placeholder="promo_temp"
        value={name}
        onChange={setName}
        autoFocus
      />
      <TextInput label={t('roles.fieldDesc')} value={description} onChange={setDescription} />
      <Select
        label={t('roles.fromTemplate')}
        value={template}
        options={[
          { value: '', label: t('roles.templateBlank') },
          ...templates.map((r) => ({
            value: r.id,
            label: `${r.label} (${t('roles.scopeCount', { count: r.scopes.length })})`,
          })),
        ]}
        onChange={setTemplate}
      />
    </FormDialog>
  );
}

function Roles(): ReactElement {
  const api = useEnterpriseAdminApi();
  const client = useQueryClient();
  const { t } = usePageContext();
  const confirm = useConfirm();
  const notice = useNotice();
  const query = useQuery(rolesQuery(api));
  const roles = query.data?.roles ?? [];
  const available = query.data?.available !== false;
  const [search, setSearch] = useState('');
  const [includeSystem, setIncludeSystem] = useState(true);
  const [showDeprecated, setShowDeprecated] = useState(false);
  const [creating, setCreating] = useState(false);
  const [editing, setEditing] = useState<Role | null>(null);
  const writes = roleWrites(api, client);
  const deprecatedCount = roles.filter((r) => r.deprecated !== undefined).length;
  const shown = filterRoles(roles, { search, includeSystem, showDeprecated });
  // The drawer follows the stored role after each save.
  const current = editing ? (roles.find((r) => r.id === editing.id) ?? editing) : null;

  const act = async (work: () => Promise<void>, ok: string): Promise<void> => {
    try {
      await work();
      notice.succeed(ok);
    } catch (e) {
      notice.fail(e);
    }
  };
  const remove = async (role: Role): Promise<void> => {
    const answer = await confirm({
      title: t('roles.confirmDeleteTitle'),
      body: t('roles.confirmDeleteDesc', { label: role.label, count: role.resourceGrantCount }),
      tone: 'danger',
      confirmText: t('roles.delete'),
      cancelText: t('roles.cancel'),
    });
    if (answer !== false) await act(() => writes.remove(role.id), t('roles.deletedOk'));
  };
  const reset = async (role: Role): Promise<void> => {
    const answer = await confirm({
      title: t('roles.confirmResetTitle'),
      body: t('roles.confirmResetDesc', { label: role.label }),
      tone: 'warning',
      confirmText: t('roles.reset'),
      cancelText: t('roles.cancel'),
    });
    if (answer !== false) await act(() => writes.reset(role.id), t('roles.resetOk'));
  };
  const resetAll = async (): Promise<void> => {
    const answer = await confirm({
      title: t('roles.confirmResetAllTitle'),
      body: t('roles.confirmResetAllDesc'),
      tone: 'warning',
      confirmText: t('roles.resetAll'),
      cancelText: t('roles.cancel'),
    });
    if (answer !== false) await act(() => writes.resetAll(), t('roles.resetAllOk'));
  };

  const columns: DataColumn<Role>[] = [
    {
      key: 'role',
      label: t('roles.columns.role'),
      render: (r) => (
        <span className="flex items-start gap-2">
          <span aria-hidden="true" className="mt-0.5 text-accent">
            {r.deprecated ? (
              <Archive size={14} />
            ) : r.isSystem ? (
              <Shield size={14} />
            ) : (
              <KeyRound size={14} />
            )}
          </span>
          <span className="flex flex-col">
            <span className="flex items-center gap-1 font-medium">
              {r.label}
              {r.deprecated && (
                <Chip size="sm" color="warning">
                  {t('roles.deprecatedChip')}
                </Chip>
              )}
            </span>
            <span className="font-mono text-xs text-muted">{r.name}</span>
            {r.deprecated && (
              <span className="text-xs text-muted">
                {t('roles.deprecatedHint', {
                  since: r.deprecated.since,
                  replacement: r.deprecated.replacement,
                })}
              </span>
            )}
          </span>
        </span>
      ),
    },
    {
      key: 'kind',
      label: t('roles.columns.kind'),
      render: (r) => (r.isSystem ? t('roles.systemRole') : t('roles.customRole')),
    },
    {
      key: 'dataScope',
      label: t('roles.columns.dataScope'),
      render: (r) => t(`roles.dataScope.${String(r.dataScope)}`),
    },
    {
      key: 'scopes',
      label: t('roles.columns.scopes'),
      render: (r) => t('roles.scopeCount', { count: r.scopes.length }),
    },
    {
      key: 'fieldAcl',
      label: t('roles.columns.fieldAcl'),
      render: (r) =>
        r.sensitiveFieldsExcluded.length > 0
          ? t('roles.aclCount', { count: r.sensitiveFieldsExcluded.length })
          : '—',
    },
    {
      key: 'resources',
      label: t('roles.columns.resources'),
      render: (r) =>
        r.resourceGrantCount > 0 ? t('roles.resShop', { count: r.resourceGrantCount }) : '—',
    },
  ];
  const actions: RowAction<Role>[] = [
    { key: 'edit', label: t('roles.edit'), onAction: setEditing },
    {
      key: 'reset',
      label: t('roles.reset'),
      isShown: (r) => r.isSystem,
      onAction: (r) => void reset(r),
    },
    {
      key: 'delete',
      label: t('roles.delete'),
      tone: 'danger',
      isShown: (r) => !r.isSystem,
      onAction: (r) => void remove(r),
    },
  ];

  return (
    <div className="flex flex-col gap-4">
      <AdminPageHeader
        prefix="roles"
        onRefresh={() => void query.refetch()}
        refreshing={query.isFetching}
        actions={
          <>
            <Button
              size="sm"
              variant="secondary"
              isDisabled={!available}
              onPress={() => void resetAll()}
            >
              <RotateCcw size={14} aria-hidden="true" />
              {t('roles.resetAll')}
            </Button>
            <Button
              size="sm"
              isDisabled={!available}
              onPress={() => {
                setCreating(true);
              }}
            >
              <Plus size={14} aria-hidden="true" />
              {t('roles.createRole')}
            </Button>
          </>
        }
      />
      <NoticeBar notice={notice} />
      {!available ? (
        <EmptyPanel
          title={t('roles.endpointUnavailable.title')}
          description={t('roles.endpointUnavailable.desc')}
        />
      ) : (
        <>
          <div className="flex flex-wrap items-end gap-4">
            <TextInput
              className="w-72"
              type="search"
              label={t('roles.searchPlaceholder')}
              placeholder={t('roles.searchPlaceholder')}
              value={search}
              onChange={setSearch}
            />
            <CheckBox
              checked={includeSystem}
              onChange={setIncludeSystem}
              label={t('roles.includeSystem')}
            />
            {deprecatedCount > 0 && (
              <CheckBox
                checked={showDeprecated}
                onChange={setShowDeprecated}
                label={`${t('roles.showDeprecated')} (${String(deprecatedCount)})`}
              />
            )}
            <span className="text-sm text-muted">
              {t('roles.countLine', { shown: shown.length, total: roles.length })}
            </span>
          </div>
          <DataTable
            label={t('roles.title')}
            columns={columns}
            rows={shown}
            rowKey={(r) => r.id}
            rowActions={actions}
            loading={query.isPending}
            error={query.isError ? errorMessage(query.error) : null}
            onRetry={() => void query.refetch()}
            emptyTitle={
              roles.length === 0 ? t('roles.emptyNoRoles.title') : t('roles.noMatch.title')
            }
            emptyHint={roles.length === 0 ? t('roles.emptyNoRoles.desc') : t('roles.noMatch.desc')}
          />
        </>
      )}
      <CreateDialog
        open={creating}
        roles={roles}
        onClose={() => {
          setCreating(false);
        }}
        onCreated={(name) => {
          notice.succeed(`${t('roles.createdOk')} (${name})`);
        }}
      />
      <RoleDrawer
        role={current}
        onClose={() => {
          setEditing(null);
        }}
      />
    </div>
  );
}

export function RolesPage(): ReactElement {
  return (
    <RequireEnterprise prefix="roles">
      <Roles />
    </RequireEnterprise>
  );
}
