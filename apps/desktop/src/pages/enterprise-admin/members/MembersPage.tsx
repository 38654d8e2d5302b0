import { Button, Chip, Dropdown } from '@heroui/react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { MailPlus, RefreshCcw, UserPlus } from 'lucide-react';
import { useMemo, useState } from 'react';
import type { ReactElement } from 'react';
import { membersQuery, memberWrites, type Member } from '@/api/enterpriseAdmin/members';
import { errorMessage } from '@/api/errors';
import { CheckBox } from '@/components/CheckBox';
import { useConfirm } from '@/components/confirm';
import { DataTable, type DataColumn, type RowAction } from '@/components/DataTable';
import { TextInput } from '@/components/Field';
import { NoticeBar } from '@/components/NoticeBar';
import { useNotice } from '@/components/notice';
import { StatTile } from '@/components/StatTile';
import { AdminPageHeader, Initial, RequireEnterprise, initialOf } from '../common';
import { useEnterpriseAdminApi, usePageContext } from '../context';
import { DirectScopesDrawer } from './DirectScopesDrawer';
import { EffectivePermissionsDrawer, memberTitle } from './EffectivePermissionsDrawer';
import { DepartmentsDialog, InviteDialog, RolesDialog } from './MemberDialogs';
import { firstOf, matchesSearch, memberCounts } from './rules';

const SYNC_PROVIDERS = ['feishu', 'dingtalk', 'wecom'] as const;

function Members(): ReactElement {
  const api = useEnterpriseAdminApi();
  const client = useQueryClient();
  const { t } = usePageContext();
  const confirm = useConfirm();
  const notice = useNotice();
  const query = useQuery(membersQuery(api));
  const data = query.data;
  const members = useMemo(() => data?.members ?? [], [data]);
  const roles = data?.roles ?? [];
  const [search, setSearch] = useState('');
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const [inviting, setInviting] = useState(false);
  const [editingRoles, setEditingRoles] = useState<Member | null>(null);
  const [assigning, setAssigning] = useState<Member | null>(null);
  const [extra, setExtra] = useState<Member | null>(null);
  const [viewing, setViewing] = useState<Member | null>(null);
  const [working, setWorking] = useState<string | null>(null);
  const writes = memberWrites(api, client);

  const shown = members.filter((m) => matchesSearch(m, search));
  const counts = memberCounts(members);
  const pendingShown = shown.filter((m) => !m.activated);
  const allPendingSelected =
    pendingShown.length > 0 && pendingShown.every((m) => selected.has(m.id));
  const roleLabel = (name: string): string => {
    const role = roles.find((r) => r.name === name);
    return role ? role.label || role.name : name;
  };

  const batchInvite = async (): Promise<void> => {
    const chosen = members.filter((m) => selected.has(m.id) && !m.activated);
    if (chosen.every((m) => m.primaryEmail.trim() === '')) {
      notice.fail(t('members.batchInvite.noTarget'));
      return;
    }
    setWorking(t('members.batchInvite.loading'));
    try {
      const r = await writes.inviteMany(chosen);
      notice.succeed(t('members.batchInvite.result', { ...r }));
      setSelected(new Set());
    } catch (e) {
      notice.fail(`${t('members.batchInvite.failed')}: ${errorMessage(e)}`);
    } finally {
      setWorking(null);
    }
  };

  const sync = async (provider: string): Promise<void> => {
    setWorking(t('members.sync.loading'));
    try {
      const r = await writes.syncContacts(provider);
      notice.succeed(t('members.sync.success', { ...r }));
    } catch (e) {
      notice.fail(`${t('members.sync.failed')}: ${errorMessage(e)}`);
    } finally {
      setWorking(null);
    }
  };

  const remove = async (m: Member): Promise<void> => {
    const answer = await confirm({
      title: t('members.removeMember'),
      body: t('members.confirmRemove', { name: memberTitle(m) }),
      tone: 'danger',
      confirmText: t('members.confirmRemoveBtn'),
      cancelText: t('members.cancel'),
    });
    if (answer === false) return;
    try {
      await writes.remove(m.id);
      notice.succeed(t('members.saved'));
    } catch (e) {
      notice.fail(e);
    }
  };

  const setDisabled = async (m: Member, disabled: boolean): Promise<void> => {
    try {
      await writes.setDisabled(m.id, disabled);
      notice.succeed(t('members.saved'));
    } catch (e) {
      notice.fail(e);
    }
  };

  const columns: DataColumn<Member>[] = [
    {
      key: 'select',
      label: (
        <CheckBox
          ariaLabel={t('members.batchInvite.selectAll')}
          checked={allPendingSelected}
          isDisabled={pendingShown.length === 0}
          onChange={() => {
            setSelected(allPendingSelected ? new Set() : new Set(pendingShown.map((m) => m.id)));
          }}
        />
      ),
      render: (m) => (
        <CheckBox
          ariaLabel={t('members.selectMember', { name: memberTitle(m) })}
          checked={selected.has(m.id)}
          isDisabled={m.activated}
          onChange={() => {
            setSelected((prev) => {
              const next = new Set(prev);
              if (next.has(m.id)) next.delete(m.id);
              else next.add(m.id);
              return next;
            });
          }}
        />
      ),
    },
    {
      key: 'member',
      label: t('members.columns.member'),
      render: (m) => (
        <span className="flex items-center gap-2">
          <Initial
            text={initialOf(m.name, m.username, m.primaryEmail)}
            src={m.avatar || undefined}
          />
          <span className="flex flex-col">
            <span className="font-medium">{memberTitle(m)}</span>
            {m.username && m.username !== m.name && (
              <span className="text-xs text-muted">@{m.username}</span>
            )}
          </span>
        </span>
      ),
    },
    { key: 'email', label: t('members.columns.email'), render: (m) => m.primaryEmail || '—' },
    {
      key: 'roles',
      label: t('members.columns.roles'),
      render: (m) => {
        const r = firstOf(m.roleNames, 3);
        const d = firstOf(m.departments, 2);
        return (
          <span className="flex flex-col gap-1">
            <span className="flex flex-wrap gap-1">
              {m.roleNames.length === 0 ? (
                <Chip size="sm" color="warning">
                  {t('members.noRole')}
                </Chip>
              ) : (
                r.shown.map((name) => (
                  <Chip key={name} size="sm">
                    {roleLabel(name)}
                  </Chip>
                ))
              )}
              {r.more > 0 && <span className="text-xs text-muted">+{r.more}</span>}
            </span>
            <span className="text-xs text-muted">
              {!data?.departmentsAvailable
                ? t('members.deptUnavailable')
                : m.departments.length === 0
                  ? '—'
                  : d.shown.map((x) => x.deptName).join('、') +
                    (d.more > 0 ? ` +${String(d.more)}` : '')}
            </span>
          </span>
        );
      },
    },
    {
      key: 'status',
      label: t('members.columns.status'),
      render: (m) => (
        <span className="flex flex-col gap-1">
          <span className="text-xs text-muted">
            {m.source === 'im'
              ? m.imPlatform
                ? t(`members.source.platform.${m.imPlatform}`)
                : t('members.source.im')
              : t('members.source.manual')}
          </span>
          <Chip size="sm" color={!m.activated ? 'warning' : m.disabled ? 'danger' : 'success'}>
            {!m.activated
              ? t('members.activation.pending')
              : m.disabled
                ? t('members.statusDisabled')
                : t('members.statusNormal')}
          </Chip>
        </span>
      ),
    },
    {
      key: 'view',
      label: t('members.columns.actions'),
      render: (m) =>
        m.activated ? (
          <Button
            size="sm"
            variant="tertiary"
            aria-label={`${t('members.viewPerms')} ${memberTitle(m)}`}
            onPress={() => {
              setViewing(m);
            }}
          >
            {t('members.viewPerms')}
          </Button>
        ) : (
          '—'
        ),
    },
  ];

  const actions: RowAction<Member>[] = [
    {
      key: 'roles',
      label: t('members.editRoles'),
      isShown: (m) => m.activated,
      onAction: setEditingRoles,
    },
    {
      key: 'extra',
      label: t('members.directScopes.entry'),
      isShown: (m) => m.activated,
      onAction: setExtra,
    },
    {
      key: 'dept',
      label: t('members.assignDept'),
      isShown: (m) => m.activated,
      isDisabled: () => !data?.departmentsAvailable,
      onAction: setAssigning,
    },
    {
      key: 'disable',
      label: t('members.disableMember'),
      isShown: (m) => m.activated && !m.disabled,
      onAction: (m) => void setDisabled(m, true),
    },
    {
      key: 'enable',
      label: t('members.enableMember'),
      isShown: (m) => m.activated && m.disabled,
      onAction: (m) => void setDisabled(m, false),
    },
    {
      key: 'remove',
      label: t('members.removeMember'),
      tone: 'danger',
      isShown: (m) => m.activated,
      onAction: (m) => void remove(m),
    },
  ];

  return (
    <div className="flex flex-col gap-4">
      <AdminPageHeader
        prefix="members"
        onRefresh={() => void query.refetch()}
        refreshing={query.isFetching}
        actions={
          <>
            <Dropdown>
              <Button size="sm" variant="secondary" isDisabled={working !== null}>
                <RefreshCcw size={14} aria-hidden="true" />
                {t('members.sync.button')}
              </Button>
              <Dropdown.Popover>
                <Dropdown.Menu onAction={(key) => void sync(String(key))}>
                  {SYNC_PROVIDERS.map((p) => (
                    <Dropdown.Item key={p} id={p} textValue={t(`members.sync.provider.${p}`)}>
                      {t(`members.sync.provider.${p}`)}
                    </Dropdown.Item>
                  ))}
                </Dropdown.Menu>
              </Dropdown.Popover>
            </Dropdown>
            {selected.size > 0 && (
              <Button
                size="sm"
                variant="secondary"
                isDisabled={working !== null}
                onPress={() => void batchInvite()}
              >
                <MailPlus size={14} aria-hidden="true" />
                {t('members.batchInvite.button', { count: selected.size })}
              </Button>
            )}
            <Button
              size="sm"
              onPress={() => {
                setInviting(true);
              }}
            >
              <UserPlus size={14} aria-hidden="true" />
              {t('members.invite')}
            </Button>
          </>
        }
      />
      <NoticeBar notice={notice} />
      {working && (
        <p role="status" className="text-sm text-muted">
          {working}
        </p>
      )}
      <div className="grid grid-cols-2 gap-3 lg:grid-cols-4">
        <StatTile
          label={t('members.stat.total.label')}
          value={counts.total}
          hint={
            search.trim() !== ''
              ? t('members.stat.total.hintFiltered', { count: shown.length })
              : t('members.stat.total.hintAll')
          }
        />
        <StatTile
          label={t('members.stat.activated.label')}
          value={counts.activated}
          tone="success"
          hint={t('members.stat.activated.hint')}
        />
        <StatTile
          label={t('members.stat.pending.label')}
          value={counts.pending}
          hint={
            counts.pending > 0
              ? `${t('members.stat.pending.hint')} · ${t('members.stat.pending.badge')}`
              : t('members.stat.pending.hint')
          }
        />
        <StatTile
          label={t('members.stat.noRole.label')}
          value={counts.noRole}
          tone={counts.noRole > 0 ? 'danger' : 'default'}
          hint={
            counts.noRole > 0
              ? `${t('members.stat.noRole.hint')} · ${t('members.stat.noRole.badge')}`
              : t('members.stat.noRole.hintOk')
          }
        />
      </div>
      <div className="flex flex-wrap items-end justify-between gap-2">
        <TextInput
          className="w-80"
          type="search"
          label={t('members.searchPlaceholder')}
          placeholder={t('members.searchPlaceholder')}
          value={search}
          onChange={setSearch}
        />
        <span className="text-sm text-muted">
          {t('members.countLine', { shown: shown.length, total: members.length })}
        </span>
      </div>
      <DataTable
        label={t('members.title')}
        columns={columns}
        rows={shown}
        rowKey={(m) => m.id}
        rowActions={actions}
        loading={query.isPending}
        error={query.isError ? errorMessage(query.error) : null}
        onRetry={() => void query.refetch()}
        emptyTitle={
          members.length === 0 ? t('members.emptyNoMembers.title') : t('members.noMatch.title')
        }
        emptyHint={
          members.length === 0 ? t('members.emptyNoMembers.desc') : t('members.noMatch.desc')
        }
      />
      <InviteDialog
        open={inviting}
        roles={roles}
        onClose={() => {
          setInviting(false);
        }}
      />
      <RolesDialog
        member={editingRoles}
        roles={roles}
        onClose={() => {
          setEditingRoles(null);
        }}
      />
      <DepartmentsDialog
        member={assigning}
        departments={data?.departments ?? []}
        onClose={() => {
          setAssigning(null);
        }}
      />
      <DirectScopesDrawer
        member={extra}
        roles={roles}
        onClose={() => {
          setExtra(null);
        }}
        onViewEffective={(m) => {
          setExtra(null);
          setViewing(m);
        }}
      />
      <EffectivePermissionsDrawer
        member={viewing}
        onClose={() => {
          setViewing(null);
        }}
      />
    </div>
  );
}

export function MembersPage(): ReactElement {
  return (
    <RequireEnterprise prefix="members">
      <Members />
    </RequireEnterprise>
  );
}
