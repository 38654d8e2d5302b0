import { Button, Chip } from '@heroui/react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { Store, Users, X } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement, ReactNode } from 'react';
import {
  grantBody,
  SHOP_PERMISSIONS,
  shopBindingQuery,
  shopGroupMembersQuery,
  shopGroupsQuery,
  shopWrites,
  type ShopGroup,
  type ShopOption,
  type ShopPermission,
  type ShopShare,
} from '@/api/enterpriseAdmin/shops';
import { errorMessage } from '@/api/errors';
import { CheckBox } from '@/components/CheckBox';
import { useConfirm } from '@/components/confirm';
import { DataTable, type DataColumn } from '@/components/DataTable';
import { Select, TextInput } from '@/components/Field';
import { formatDate } from '@/components/format';
import { SideDrawer } from '@/components/SideDrawer';
import { Tabs } from '@/components/Tabs';
import { AdminPageHeader, EmptyPanel, Initial, initialOf, RequireEnterprise } from '../common';
import { useEnterpriseAdminApi, usePageContext, type AdminT } from '../context';
import { canGrant, chipsOf, matchesShare, toggleVisible } from './rules';

const PERMISSION_COLOR: Record<string, 'default' | 'warning' | 'danger'> = {
  read: 'default',
  write: 'warning',
  admin: 'danger',
};

function flip(list: readonly string[], id: string): string[] {
  return list.includes(id) ? list.filter((x) => x !== id) : [...list, id];
}

function Column({
  icon,
  heading,
  count,
  total,
  search,
  onSearch,
  searchLabel,
  onSelectVisible,
  selectVisibleLabel,
  above,
  children,
}: {
  icon: ReactNode;
  heading: string;
  count: number;
  total: number;
  search: string;
  onSearch: (v: string) => void;
  searchLabel: string;
  onSelectVisible: () => void;
  selectVisibleLabel: string;
  above?: ReactNode;
  children: ReactNode;
}): ReactElement {
  return (
    <section
      aria-label={heading}
      className="flex flex-col gap-2 rounded-xl border border-border p-3"
    >
      <div className="flex items-center justify-between">
        <h2 className="flex items-center gap-1 font-semibold">
          {icon}
          {heading}
        </h2>
        <Chip size="sm">
          {count} / {total}
        </Chip>
      </div>
      {above}
      <div className="flex items-end gap-2">
        <TextInput
          className="flex-1"
          type="search"
          label={searchLabel}
          value={search}
          onChange={onSearch}
        />
        <Button size="sm" variant="tertiary" onPress={onSelectVisible}>
          {selectVisibleLabel}
        </Button>
      </div>
      <ul className="flex max-h-80 flex-col gap-1 overflow-auto">{children}</ul>
    </section>
  );
}

function ShopRows({
  shops,
  chosen,
  onToggle,
}: {
  shops: readonly ShopOption[];
  chosen: readonly string[];
  onToggle: (id: string) => void;
}): ReactElement {
  return (
    <>
      {shops.map((s) => (
        <li key={s.id} className="flex items-center justify-between gap-2">
          <CheckBox
            checked={chosen.includes(s.id)}
            onChange={() => {
              onToggle(s.id);
            }}
            label={
              <span className="flex flex-col">
                {s.name}
                <span className="text-xs text-muted">
                  {[s.id, s.platform].filter((p) => p !== '').join(' · ')}
                </span>
              </span>
            }
          />
          {s.status && (
            <Chip size="sm" color={s.status === 'active' ? 'success' : 'default'}>
              {s.status}
            </Chip>
          )}
        </li>
      ))}
    </>
  );
}

function shopMatches(s: ShopOption, search: string): boolean {
  const n = search.trim().toLowerCase();
  return n === '' || s.name.toLowerCase().includes(n) || s.id.toLowerCase().includes(n);
}

function GrantTab(): ReactElement {
  const api = useEnterpriseAdminApi();
  const client = useQueryClient();
  const { t } = usePageContext();
  const binding = useQuery(shopBindingQuery(api));
  const groupsQ = useQuery(shopGroupsQuery(api));
  const data = binding.data;
  const groupsAvailable = groupsQ.data?.available ?? false;
  const deptsAvailable = data?.departmentsAvailable ?? false;
  const [shops, setShops] = useState<string[]>([]);
  const [groups, setGroups] = useState<string[]>([]);
  const [users, setUsers] = useState<string[]>([]);
  const [depts, setDepts] = useState<string[]>([]);
  const [permission, setPermission] = useState<ShopPermission>('write');
  const [shopSearch, setShopSearch] = useState('');
  const [userSearch, setUserSearch] = useState('');
  const [result, setResult] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const shownShops = (data?.shops ?? []).filter((s) => shopMatches(s, shopSearch));
  const n = userSearch.trim().toLowerCase();
  const shownUsers = (data?.users ?? []).filter(
    (u) => n === '' || u.name.toLowerCase().includes(n) || u.email.toLowerCase().includes(n),
  );
  const sides = {
    shops: shops.length,
    groups: groups.length,
    users: users.length,
    depts: depts.length,
    groupsAvailable,
    departmentsAvailable: deptsAvailable,
  };
  const expanded =
    (groupsAvailable && groups.length > 0) ||
    (groupsAvailable && deptsAvailable && depts.length > 0);
  const submit = async (): Promise<void> => {
    if (!canGrant(sides)) {
      setError(t('shopBinding.grant.selectBoth'));
      return;
    }
    setBusy(true);
    setError(null);
    setResult(null);
    try {
      const r = await shopWrites(api, client).grant(
        grantBody({ shops, groups, users, depts, permission }, groupsAvailable, deptsAvailable),
      );
      setResult(
        t('shopBinding.grant.resultLine', { created: r.created, skipped: r.skipped }) +
          (r.failed > 0 ? ` · ${t('shopBinding.grant.resultFailed', { count: r.failed })}` : ''),
      );
      setShops([]);
      setGroups([]);
      setUsers([]);
      setDepts([]);
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  };
  const groupChips = groupsAvailable ? (
    <div className="flex flex-wrap items-center gap-1">
      <span className="text-xs text-muted">{t('shopBinding.grant.groupSourceLabel')}</span>
      {(groupsQ.data?.groups ?? []).length === 0 ? (
        <span className="text-xs text-muted">{t('shopBinding.grant.noGroupsYet')}</span>
      ) : (
        (groupsQ.data?.groups ?? []).map((g) => (
          <Button
            key={g.id}
            size="sm"
            variant={groups.includes(g.id) ? 'primary' : 'secondary'}
            aria-pressed={groups.includes(g.id)}
            onPress={() => {
              setGroups(flip(groups, g.id));
            }}
          >
            {g.name} ({g.shopCount})
          </Button>
        ))
      )}
    </div>
  ) : (
    <p className="text-xs text-muted">{t('shopBinding.grant.groupsUnavailable')}</p>
  );
  const deptChips =
    groupsAvailable && deptsAvailable ? (
      <div className="flex flex-wrap items-center gap-1">
        <span className="text-xs text-muted">{t('shopBinding.grant.deptSourceLabel')}</span>
        {(data?.departments ?? []).length === 0 ? (
          <span className="text-xs text-muted">{t('shopBinding.grant.noDeptsYet')}</span>
        ) : (
          (data?.departments ?? []).map((d) => (
            <Button
              key={d.id}
              size="sm"
              variant={depts.includes(d.id) ? 'primary' : 'secondary'}
              aria-pressed={depts.includes(d.id)}
              onPress={() => {
                setDepts(flip(depts, d.id));
              }}
            >
              {d.name}
            </Button>
          ))
        )}
      </div>
    ) : (
      <p className="text-xs text-muted">{t('shopBinding.grant.deptsUnavailable')}</p>
    );
  return (
    <div className="flex flex-col gap-3">
      <p className="text-sm text-muted">{t('shopBinding.grant.intro')}</p>
      <div className="grid gap-3 lg:grid-cols-2">
        <Column
          icon={<Store size={16} aria-hidden="true" />}
          heading={t('shopBinding.grant.shopHeading')}
          count={shops.length}
          total={(data?.shops ?? []).length}
          search={shopSearch}
          onSearch={setShopSearch}
          searchLabel={t('shopBinding.grant.shopSearch')}
          selectVisibleLabel={t('shopBinding.grant.selectVisible')}
          onSelectVisible={() => {
            setShops(
              toggleVisible(
                shops,
                shownShops.map((s) => s.id),
              ),
            );
          }}
          above={groupChips}
        >
          {(data?.shops ?? []).length === 0 ? (
            <li className="text-sm text-muted">{t('shopBinding.grant.noShops')}</li>
          ) : shownShops.length === 0 ? (
            <li className="text-sm text-muted">{t('shopBinding.grant.noShopMatch')}</li>
          ) : (
            <ShopRows
              shops={shownShops}
              chosen={shops}
              onToggle={(id) => {
                setShops(flip(shops, id));
              }}
            />
          )}
        </Column>
        <Column
          icon={<Users size={16} aria-hidden="true" />}
          heading={t('shopBinding.grant.userHeading')}
          count={users.length}
          total={(data?.users ?? []).length}
          search={userSearch}
          onSearch={setUserSearch}
          searchLabel={t('shopBinding.grant.userSearch')}
          selectVisibleLabel={t('shopBinding.grant.selectVisible')}
          onSelectVisible={() => {
            setUsers(
              toggleVisible(
                users,
                shownUsers.map((u) => u.id),
              ),
            );
          }}
          above={deptChips}
        >
          {(data?.users ?? []).length === 0 ? (
            <li className="text-sm text-muted">{t('shopBinding.grant.noUsers')}</li>
          ) : shownUsers.length === 0 ? (
            <li className="text-sm text-muted">{t('shopBinding.grant.noUserMatch')}</li>
          ) : (
            shownUsers.map((u) => (
              <li key={u.id} className="flex items-center gap-2">
                <Initial text={initialOf(u.name, u.email)} />
                <CheckBox
                  checked={users.includes(u.id)}
                  onChange={() => {
                    setUsers(flip(users, u.id));
                  }}
                  label={
                    <span className="flex flex-col">
                      {u.name || u.id}
                      <span className="text-xs text-muted">{u.email || u.id}</span>
                    </span>
                  }
                />
              </li>
            ))
          )}
        </Column>
      </div>
      <div className="flex flex-wrap items-end gap-3 rounded-xl border border-border p-3">
        <span className="text-sm">
          {t('shopBinding.grant.summaryPrefix')}{' '}
          {t('shopBinding.grant.shopChip', { count: shops.length })}
          {groupsAvailable &&
            groups.length > 0 &&
            ` + ${t('shopBinding.grant.groupChip', { count: groups.length })}`}{' '}
          × {t('shopBinding.grant.userChip', { count: users.length })}
          {groupsAvailable &&
            deptsAvailable &&
            depts.length > 0 &&
            ` + ${t('shopBinding.grant.deptChip', { count: depts.length })}`}
        </span>
        <Select
          className="flex w-40 flex-col gap-1"
          label={t('shopBinding.grant.permissionAria')}
          value={permission}
          options={SHOP_PERMISSIONS.map((p) => ({
            value: p,
            label: t(`shopBinding.permission.${p}`),
          }))}
          onChange={(v) => {
            setPermission(v as ShopPermission);
          }}
        />
        <span className="text-sm text-muted">
          {t(expanded ? 'shopBinding.grant.matrixWithExpansion' : 'shopBinding.grant.matrix', {
            count: shops.length * users.length,
          })}
        </span>
        <Button
          className="ml-auto"
          isDisabled={busy || !canGrant(sides)}
          onPress={() => void submit()}
        >
          {t('shopBinding.grant.submit')}
        </Button>
      </div>
      {error && (
        <p role="alert" className="text-sm text-danger">
          {error}
        </p>
      )}
      {result && (
        <p role="status" className="text-sm text-success">
          {result}
        </p>
      )}
    </div>
  );
}

function ListTab(): ReactElement {
  const api = useEnterpriseAdminApi();
  const client = useQueryClient();
  const { t } = usePageContext();
  const confirm = useConfirm();
  const binding = useQuery(shopBindingQuery(api));
  const all = binding.data?.shares ?? [];
  const [search, setSearch] = useState('');
  const [permission, setPermission] = useState('all');
  const [selected, setSelected] = useState<string[]>([]);
  const [error, setError] = useState<string | null>(null);
  const shown = all.filter((s) => matchesShare(s, search, permission));
  const shownIds = shown.map((s) => s.id);
  const allShown = shownIds.length > 0 && shownIds.every((id) => selected.includes(id));
  const someShown = shownIds.some((id) => selected.includes(id));
  const writes = shopWrites(api, client);
  const revokeOne = async (s: ShopShare): Promise<void> => {
    const answer = await confirm({
      title: t('shopBinding.list.revoke'),
      body: t('shopBinding.list.confirmRevokeOne', {
        member: s.userDisplayName || s.userEmail || s.userId,
        shop: s.shopName || s.shopId,
        permission: t(`shopBinding.permission.${s.permission}`),
      }),
      tone: 'danger',
      confirmText: t('shopBinding.list.confirmRevokeBtn'),
      cancelText: t('shopBinding.cancel'),
    });
    if (answer === false) return;
    try {
      setError(null);
      await writes.revoke(s.id);
      setSelected((prev) => prev.filter((id) => id !== s.id));
    } catch (e) {
      setError(errorMessage(e));
    }
  };
  const revokeMany = async (): Promise<void> => {
    const answer = await confirm({
      title: t('shopBinding.list.bulkRevoke'),
      body: t('shopBinding.list.confirmBulkRevoke', { count: selected.length }),
      tone: 'danger',
      confirmText: t('shopBinding.list.confirmBulkRevokeBtn'),
      cancelText: t('shopBinding.cancel'),
    });
    if (answer === false) return;
    try {
      setError(null);
      // Every selected share goes, hidden by the filter or not.
      await writes.bulkRevoke(selected);
      setSelected([]);
    } catch (e) {
      setError(errorMessage(e));
    }
  };
  const columns: DataColumn<ShopShare>[] = [
    {
      key: 'select',
      label: (
        <CheckBox
          ariaLabel={t('shopBinding.list.selectAll')}
          checked={allShown}
          indeterminate={!allShown && someShown}
          onChange={() => {
            setSelected(toggleVisible(selected, shownIds));
          }}
        />
      ),
      render: (s) => (
        <CheckBox
          ariaLabel={t('shopBinding.list.selectRow', { shop: s.shopName || s.shopId })}
          checked={selected.includes(s.id)}
          onChange={() => {
            setSelected(flip(selected, s.id));
          }}
        />
      ),
    },
    { key: 'shop', label: t('shopBinding.list.col.shop'), render: (s) => s.shopName || s.shopId },
    {
      key: 'member',
      label: t('shopBinding.list.col.member'),
      render: (s) => (
        <span className="flex items-center gap-2">
          <Initial text={initialOf(s.userDisplayName, s.userEmail)} />
          <span className="flex flex-col">
            {s.userDisplayName || s.userId}
            {s.userEmail && s.userEmail !== s.userDisplayName && (
              <span className="text-xs text-muted">{s.userEmail}</span>
            )}
          </span>
        </span>
      ),
    },
    {
      key: 'permission',
      label: t('shopBinding.list.col.permission'),
      render: (s) => (
        <Chip size="sm" color={PERMISSION_COLOR[s.permission] ?? 'default'}>
          {t(`shopBinding.permission.${s.permission}`)}
        </Chip>
      ),
    },
    {
      key: 'grantedAt',
      label: t('shopBinding.list.col.grantedAt'),
      render: (s) => (s.createdAt ? formatDate(s.createdAt) : '—'),
    },
    {
      key: 'actions',
      label: t('shopBinding.list.col.actions'),
      render: (s) => (
        <Button size="sm" variant="tertiary" onPress={() => void revokeOne(s)}>
          {t('shopBinding.list.revoke')}
        </Button>
      ),
    },
  ];
  return (
    <div className="flex flex-col gap-2">
      <div className="flex flex-wrap items-end gap-3">
        <TextInput
          className="w-72"
          type="search"
          label={t('shopBinding.list.searchPlaceholder')}
          value={search}
          onChange={setSearch}
        />
        <Select
          className="flex w-40 flex-col gap-1"
          label={t('shopBinding.list.permissionFilterAria')}
          value={permission}
          options={['all', ...SHOP_PERMISSIONS].map((p) => ({
            value: p,
            label: t(`shopBinding.permission.${p}`),
          }))}
          onChange={setPermission}
        />
        <span className="text-sm text-muted">
          {t('shopBinding.list.countLine', { shown: shown.length, total: all.length })}
        </span>
        {selected.length > 0 && (
          <Button size="sm" variant="danger" onPress={() => void revokeMany()}>
            {t('shopBinding.list.bulkRevokeBtn', { count: selected.length })}
          </Button>
        )}
      </div>
      {error && (
        <p role="alert" className="text-sm text-danger">
          {error}
        </p>
      )}
      <DataTable
        label={t('shopBinding.tab.list', { count: all.length })}
        columns={columns}
        rows={shown}
        rowKey={(s) => s.id}
        loading={binding.isPending}
        error={binding.isError ? errorMessage(binding.error) : null}
        emptyTitle={
          all.length === 0 ? t('shopBinding.list.emptyAll.title') : t('shopBinding.noMatch.title')
        }
        emptyHint={
          all.length === 0 ? t('shopBinding.list.emptyAll.desc') : t('shopBinding.noMatch.desc')
        }
      />
    </div>
  );
}

function GroupDrawer({
  group,
  shops,
  onClose,
}: {
  group: ShopGroup | null;
  shops: readonly ShopOption[];
  onClose: () => void;
}): ReactElement {
  const api = useEnterpriseAdminApi();
  const client = useQueryClient();
  const { t } = usePageContext();
  const members = useQuery(shopGroupMembersQuery(api, group?.id ?? null));
  const [name, setName] = useState(group?.name ?? '');
  const [description, setDescription] = useState(group?.description ?? '');
  const [chosen, setChosen] = useState<string[] | null>(group ? null : []);
  const [search, setSearch] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  // Filled once from the group's members when they arrive.
  const current = chosen ?? members.data ?? [];
  const nameOf = (id: string): string => shops.find((s) => s.id === id)?.name ?? id;
  const chips = chipsOf(current.map(nameOf));
  const save = async (): Promise<void> => {
    if (name.trim() === '') {
      setError(t('shopBinding.groups.nameRequired'));
      return;
    }
    setBusy(true);
    setError(null);
    try {
      await shopWrites(api, client).saveGroup(group?.id ?? null, name, description, current);
      onClose();
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <SideDrawer
      open
      title={
        group
          ? t('shopBinding.groups.editTitle', { name: group.name })
          : t('shopBinding.groups.newTitle')
      }
      subtitle={group ? undefined : t('shopBinding.groups.newSubtitle')}
      onClose={onClose}
      footer={
        <>
          <span className="mr-auto text-sm text-muted">
            {t('shopBinding.groups.selectedShops', { count: current.length })}
          </span>
          <Button variant="tertiary" onPress={onClose}>
            {t('shopBinding.cancel')}
          </Button>
          <Button isDisabled={busy} onPress={() => void save()}>
            {group ? t('shopBinding.save') : t('shopBinding.groups.create')}
          </Button>
        </>
      }
    >
      {error && (
        <p role="alert" className="text-sm text-danger">
          {error}
        </p>
      )}
      <TextInput
        label={t('shopBinding.groups.fieldName')}
        placeholder={t('shopBinding.groups.namePlaceholder')}
        value={name}
        onChange={setName}
      />
      <TextInput
        label={t('shopBinding.groups.fieldDescription')}
        placeholder={t('shopBinding.groups.descriptionPlaceholder')}
        value={description}
        onChange={setDescription}
      />
      <p className="text-sm font-medium">
        {t('shopBinding.groups.fieldShops', { count: current.length })}
      </p>
      <ul className="flex flex-wrap gap-1">
        {chips.shown.map((label, i) => (
          <li key={current[i]}>
            <Chip size="sm">
              {label}
              <button
                type="button"
                className="ml-1"
                aria-label={t('shopBinding.groups.removeShop', { name: label })}
                onClick={() => {
                  setChosen(current.filter((id) => id !== current[i]));
                }}
              >
                <X size={12} aria-hidden="true" />
              </button>
            </Chip>
          </li>
        ))}
        {chips.more > 0 && <li className="text-sm text-muted">+{chips.more}</li>}
      </ul>
      <TextInput
        type="search"
        label={t('shopBinding.grant.shopSearch')}
        value={search}
        onChange={setSearch}
      />
      <ul className="flex flex-col gap-1">
        <ShopRows
          shops={shops.filter((s) => shopMatches(s, search))}
          chosen={current}
          onToggle={(id) => {
            setChosen(flip(current, id));
          }}
        />
      </ul>
    </SideDrawer>
  );
}

function GroupsTab(): ReactElement {
  const api = useEnterpriseAdminApi();
  const client = useQueryClient();
  const { t } = usePageContext();
  const confirm = useConfirm();
  const groupsQ = useQuery(shopGroupsQuery(api));
  const binding = useQuery(shopBindingQuery(api));
  const [editing, setEditing] = useState<{ group: ShopGroup | null } | null>(null);
  const [error, setError] = useState<string | null>(null);
  if (groupsQ.data && !groupsQ.data.available) {
    return (
      <EmptyPanel
        title={t('shopBinding.groups.unavailable.title')}
        description={t('shopBinding.groups.unavailable.desc')}
      />
    );
  }
  const groups = groupsQ.data?.groups ?? [];
  const remove = async (g: ShopGroup): Promise<void> => {
    const answer = await confirm({
      title: t('shopBinding.groups.delete'),
      body: t('shopBinding.groups.confirmDelete', { name: g.name }),
      tone: 'danger',
      confirmText: t('shopBinding.groups.confirmDeleteBtn'),
      cancelText: t('shopBinding.cancel'),
    });
    if (answer === false) return;
    try {
      setError(null);
      await shopWrites(api, client).deleteGroup(g.id);
    } catch (e) {
      setError(errorMessage(e));
    }
  };
  const columns: DataColumn<ShopGroup>[] = [
    { key: 'name', label: t('shopBinding.groups.col.name'), render: (g) => g.name },
    {
      key: 'description',
      label: t('shopBinding.groups.col.description'),
      render: (g) => g.description || '—',
    },
    {
      key: 'shopCount',
      label: t('shopBinding.groups.col.shopCount'),
      render: (g) => (
        <Chip size="sm">{t('shopBinding.groups.shopCountChip', { count: g.shopCount })}</Chip>
      ),
    },
    {
      key: 'actions',
      label: t('shopBinding.groups.col.actions'),
      render: (g) => (
        <span className="flex gap-1">
          <Button
            size="sm"
            variant="tertiary"
            onPress={() => {
              setEditing({ group: g });
            }}
          >
            {t('shopBinding.groups.edit')}
          </Button>
          <Button size="sm" variant="tertiary" onPress={() => void remove(g)}>
            {t('shopBinding.groups.delete')}
          </Button>
        </span>
      ),
    },
  ];
  return (
    <div className="flex flex-col gap-2">
      <div className="flex items-center justify-between">
        <span className="text-sm text-muted">
          {t('shopBinding.groups.countLine', { count: groups.length })}
        </span>
        <Button
          size="sm"
          onPress={() => {
            setEditing({ group: null });
          }}
        >
          {t('shopBinding.groups.new')}
        </Button>
      </div>
      {error && (
        <p role="alert" className="text-sm text-danger">
          {error}
        </p>
      )}
      <DataTable
        label={t('shopBinding.tab.groups', { count: groups.length })}
        columns={columns}
        rows={groups}
        rowKey={(g) => g.id}
        loading={groupsQ.isPending}
        error={groupsQ.isError ? errorMessage(groupsQ.error) : null}
        emptyTitle={t('shopBinding.groups.empty.title')}
        emptyHint={t('shopBinding.groups.empty.desc')}
      />
      {editing && (
        <GroupDrawer
          key={editing.group?.id ?? 'new'}
          group={editing.group}
          shops={binding.data?.shops ?? []}
          onClose={() => {
            setEditing(null);
          }}
        />
      )}
    </div>
  );
}

function ShopBinding({ t }: { t: AdminT }): ReactElement {
  const api = useEnterpriseAdminApi();
  const binding = useQuery(shopBindingQuery(api));
  const groups = useQuery(shopGroupsQuery(api));
  return (
    <div className="flex flex-col gap-4">
      <AdminPageHeader
        prefix="shopBinding"
        refreshing={binding.isFetching || groups.isFetching}
        onRefresh={() => {
          void binding.refetch();
          void groups.refetch();
        }}
      />
      <Tabs
        label={t('shopBinding.title')}
        items={[
          { key: 'grant', label: t('shopBinding.tab.grant'), content: <GrantTab /> },
          {
            key: 'list',
            label: t('shopBinding.tab.list', { count: binding.data?.shares.length ?? 0 }),
            content: <ListTab />,
          },
          {
            key: 'groups',
            label: t('shopBinding.tab.groups', { count: groups.data?.groups.length ?? 0 }),
            content: <GroupsTab />,
          },
        ]}
      />
    </div>
  );
}

export function ShopBindingPage(): ReactElement {
  const { t } = usePageContext();
  return (
    <RequireEnterprise prefix="shopBinding">
      <ShopBinding t={t} />
    </RequireEnterprise>
  );
}
