import { Button, Chip, Skeleton } from '@heroui/react';
import { useQueries, useQuery } from '@tanstack/react-query';
import { useState } from 'react';
import type { ReactElement } from 'react';
import { COVERAGE_DOMAINS } from '@/api/enterpriseAdmin/catalogue/catalogue';
import {
  effectivePermissionsQuery,
  membersQuery,
  type Member,
} from '@/api/enterpriseAdmin/members';
import { rolesQuery, type Role } from '@/api/enterpriseAdmin/roles';
import { CheckBox } from '@/components/CheckBox';
import { Select, TextInput } from '@/components/Field';
import { SideDrawer } from '@/components/SideDrawer';
import { Tabs } from '@/components/Tabs';
import { AdminPageHeader, EmptyPanel, RequireEnterprise } from '../common';
import { useEnterpriseAdminApi, usePageContext, type AdminT } from '../context';
import { EffectivePermissionsDrawer, memberTitle } from '../members/EffectivePermissionsDrawer';
import {
  columnsOf,
  coverageCell,
  moduleCell,
  PAGE_SIZE,
  paging,
  passes,
  shopCell,
  type CoverageCell,
} from './rules';

const LEVEL_COLOR: Record<number, 'danger' | 'warning' | 'accent' | 'success' | 'default'> = {
  1: 'danger',
  2: 'warning',
  3: 'accent',
  4: 'success',
  5: 'default',
};

const SHOP_COLOR: Record<string, 'warning' | 'danger' | 'accent'> = {
  manage: 'warning',
  write: 'warning',
  admin: 'danger',
  read: 'accent',
};

function Matrix({ dim }: { dim: 'module' | 'shop' }): ReactElement {
  const api = useEnterpriseAdminApi();
  const { t } = usePageContext();
  const members = useQuery(membersQuery(api));
  const data = members.data;
  const [search, setSearch] = useState('');
  const [roleId, setRoleId] = useState('');
  const [deptId, setDeptId] = useState('');
  const [limit, setLimit] = useState(PAGE_SIZE);
  const [viewing, setViewing] = useState<Member | null>(null);
  const all = data?.members ?? [];
  const passing = all.filter((m) => passes(m, { search, roleId, deptId }));
  const page = paging(passing.length, limit);
  const rows = passing.slice(0, page.shown);
  const reads = useQueries({
    queries: rows.map((m) => effectivePermissionsQuery(api, m.id, m.roleNames)),
  });
  const answers = reads.map((r) => r.data?.data);
  const columns = columnsOf(answers, dim);
  const anyLoading = reads.some((r) => r.isPending);
  const anyResolved = reads.some((r) => r.isSuccess);
  const anyAvailable = reads.some((r) => r.data?.available === true);
  const roleLabel = (id: string): string => {
    const role = data?.roles.find((r) => r.id === id);
    return role ? role.label || role.name : id;
  };
  const filtersSet = search !== '' || roleId !== '' || deptId !== '';
  const placeholders = members.isPending || (anyLoading && !anyResolved);
  const body = (): ReactElement => {
    if (!placeholders && rows.length > 0 && !anyAvailable && !anyLoading) {
      return (
        <EmptyPanel
          title={t('permissionExplorer.pending.title')}
          description={t('permissionExplorer.pending.desc')}
        />
      );
    }
    if (!members.isPending && passing.length === 0) {
      return all.length === 0 ? (
        <EmptyPanel
          title={t('permissionExplorer.emptyNoMembers.title')}
          description={t('permissionExplorer.emptyNoMembers.desc')}
        />
      ) : (
        <EmptyPanel
          title={t('permissionExplorer.noMatch.title')}
          description={t('permissionExplorer.noMatch.desc')}
        />
      );
    }
    const header =
      columns.length > 0
        ? columns
        : [
            dim === 'module'
              ? t('permissionExplorer.col.noModules')
              : t('permissionExplorer.col.noShops'),
          ];
    return (
      <div className="overflow-auto">
        <table aria-label={t(`permissionExplorer.dim.${dim}`)} className="min-w-full text-sm">
          <thead>
            <tr>
              <th scope="col" className="px-2 py-1 text-left">
                {t('permissionExplorer.col.member')}
              </th>
              {header.map((c) => (
                <th key={c} scope="col" className="px-2 py-1 text-left font-mono text-xs">
                  {c}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {placeholders
              ? Array.from({ length: 6 }, (_, i) => (
                  <tr key={`p-${String(i)}`}>
                    {Array.from({ length: Math.max(4, header.length + 1) }, (__, j) => (
                      <td key={j} className="px-2 py-1">
                        <Skeleton className="h-4 w-16 rounded" />
                      </td>
                    ))}
                  </tr>
                ))
              : rows.map((m, i) => {
                  const read = reads[i];
                  const perms = read?.data?.data;
                  const first = m.roleIds[0];
                  return (
                    <tr
                      key={m.id}
                      className="cursor-pointer border-t border-border hover:bg-surface-secondary"
                    >
                      <th scope="row" className="px-2 py-1 text-left font-normal">
                        <button
                          type="button"
                          className="flex flex-col text-left"
                          onClick={() => {
                            setViewing(m);
                          }}
                        >
                          <span className="font-medium">{memberTitle(m)}</span>
                          <span className="text-xs text-muted">
                            {first !== undefined
                              ? `${roleLabel(first)}${m.roleIds.length > 1 ? ` +${String(m.roleIds.length - 1)}` : ''}`
                              : t('permissionExplorer.cell.noRole')}
                          </span>
                        </button>
                      </th>
                      {columns.length === 0 ? (
                        <td className="px-2 py-1 text-xs text-muted">
                          {read?.data?.available === false
                            ? t('permissionExplorer.cell.pending')
                            : read?.isError
                              ? t('permissionExplorer.cell.error')
                              : t('permissionExplorer.cell.none')}
                        </td>
                      ) : (
                        columns.map((c) => (
                          <td key={c} className="px-2 py-1">
                            {read?.isPending ? (
                              <Skeleton className="h-4 w-10 rounded" />
                            ) : !perms ? (
                              '—'
                            ) : dim === 'module' ? (
                              <ModuleValue cell={moduleCell(perms, c)} t={t} />
                            ) : (
                              <ShopValue permission={shopCell(perms, c)} />
                            )}
                          </td>
                        ))
                      )}
                    </tr>
                  );
                })}
          </tbody>
        </table>
      </div>
    );
  };
  return (
    <div className="flex flex-col gap-3">
      <div className="flex flex-wrap items-end gap-3">
        <TextInput
          className="w-64"
          type="search"
          label={t('permissionExplorer.searchPlaceholder')}
          value={search}
          onChange={(v) => {
            setSearch(v);
            setLimit(PAGE_SIZE);
          }}
        />
        <Select
          className="flex w-48 flex-col gap-1"
          label={t('permissionExplorer.filterRole')}
          value={roleId}
          options={[
            { value: '', label: '—' },
            ...(data?.roles ?? []).map((r) => ({ value: r.id, label: r.label || r.name })),
          ]}
          onChange={setRoleId}
        />
        {data?.departmentsAvailable && data.departments.length > 0 && (
          <Select
            className="flex w-48 flex-col gap-1"
            label={t('permissionExplorer.filterDept')}
            value={deptId}
            options={[
              { value: '', label: '—' },
              ...data.departments.map((d) => ({ value: d.id, label: d.name })),
            ]}
            onChange={setDeptId}
          />
        )}
        {filtersSet && (
          <Button
            size="sm"
            variant="tertiary"
            onPress={() => {
              setSearch('');
              setRoleId('');
              setDeptId('');
            }}
          >
            {t('permissionExplorer.clearFilters')}
          </Button>
        )}
        <span className="text-sm text-muted">
          {t('permissionExplorer.countLine', { shown: rows.length, total: passing.length })}
        </span>
      </div>
      {body()}
      {page.next > 0 && (
        <div className="flex items-center gap-2">
          <span className="text-sm text-muted">
            {t('permissionExplorer.truncatedHint', { shown: page.shown, total: passing.length })}
          </span>
          <Button
            size="sm"
            variant="secondary"
            onPress={() => {
              setLimit((l) => l + PAGE_SIZE);
            }}
          >
            {t('permissionExplorer.loadMore', { count: page.next })}
          </Button>
        </div>
      )}
      <EffectivePermissionsDrawer
        member={viewing}
        onClose={() => {
          setViewing(null);
        }}
      />
    </div>
  );
}

function ModuleValue({
  cell,
  t,
}: {
  cell: ReturnType<typeof moduleCell>;
  t: AdminT;
}): ReactElement {
  if (cell.kind === 'none') return <>—</>;
  if (cell.kind === 'granted')
    return <span className="text-xs">{t('permissionExplorer.cell.granted')}</span>;
  return (
    <Chip
      size="sm"
      color={LEVEL_COLOR[cell.level] ?? 'default'}
      title={t(`permissionExplorer.dataScope.L${String(cell.level)}`)}
    >
      L{cell.level}
    </Chip>
  );
}

function ShopValue({ permission }: { permission: string | null }): ReactElement {
  if (permission === null) return <>—</>;
  return (
    <Chip size="sm" color={SHOP_COLOR[permission] ?? 'success'}>
      {permission}
    </Chip>
  );
}

function Coverage(): ReactElement {
  const api = useEnterpriseAdminApi();
  const { t, navigate } = usePageContext();
  const roles = useQuery(rolesQuery(api));
  const [showDeprecated, setShowDeprecated] = useState(false);
  const [drill, setDrill] = useState<{
    role: Role;
    domain: string;
    label: string;
    cell: Extract<CoverageCell, { kind: 'partial' }>;
  } | null>(null);
  const all = roles.data?.roles ?? [];
  const deprecated = all.filter((r) => r.deprecated !== undefined).length;
  const shown = all.filter((r) => showDeprecated || r.deprecated === undefined);
  if (!roles.isPending && all.length === 0) {
    return <EmptyPanel title={t('permissionExplorer.coverage.noRoles')} />;
  }
  return (
    <div className="flex flex-col gap-2">
      <div className="flex flex-wrap items-center gap-3 text-xs">
        <Chip size="sm" color="success">
          {t('permissionExplorer.coverage.legendFull')}
        </Chip>
        <Chip size="sm" color="warning">
          {t('permissionExplorer.coverage.legendPartial')}
        </Chip>
        <Chip size="sm">{t('permissionExplorer.coverage.legendNone')}</Chip>
        {deprecated > 0 && (
          <CheckBox
            checked={showDeprecated}
            onChange={setShowDeprecated}
            label={`${t('permissionExplorer.coverage.deprecated')} (${String(deprecated)})`}
          />
        )}
      </div>
      <div className="overflow-auto">
        <table aria-label={t('permissionExplorer.dimRole')} className="min-w-full text-sm">
          <thead>
            <tr>
              <th scope="col" className="px-2 py-1 text-left">
                {t('permissionExplorer.colRole')}
              </th>
              {COVERAGE_DOMAINS.map((d) => (
                <th key={d.namespace} scope="col" className="px-2 py-1 text-left text-xs">
                  {d.label} <span className="text-muted">({d.total})</span>
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {shown.map((r) => (
              <tr key={r.id} className="border-t border-border">
                <th scope="row" className="px-2 py-1 text-left font-normal">
                  <span className="flex flex-col">
                    <span className="font-medium">
                      {r.deprecated && '⚠ '}
                      {r.label}
                    </span>
                    <span className="font-mono text-xs text-muted">{r.name}</span>
                  </span>
                </th>
                {COVERAGE_DOMAINS.map((d) => {
                  const cell = coverageCell(r.scopes, d.namespace);
                  if (cell.kind === 'none')
                    return (
                      <td key={d.namespace} className="px-2 py-1 text-xs text-muted">
                        {t('permissionExplorer.coverage.none')}
                      </td>
                    );
                  if (cell.kind === 'full')
                    return (
                      <td key={d.namespace} className="px-2 py-1">
                        <Chip size="sm" color="success">
                          {cell.held}/{cell.total} {t('permissionExplorer.coverage.full')}
                        </Chip>
                      </td>
                    );
                  return (
                    <td key={d.namespace} className="px-2 py-1">
                      <Button
                        size="sm"
                        variant="secondary"
                        onPress={() => {
                          setDrill({ role: r, domain: d.namespace, label: d.label, cell });
                        }}
                      >
                        {cell.held}/{cell.total} {t('permissionExplorer.coverage.partial')}
                      </Button>
                    </td>
                  );
                })}
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      <SideDrawer
        open={drill !== null}
        title={
          drill
            ? t('permissionExplorer.coverage.cellTitle', {
                role: drill.role.label,
                domain: drill.label,
              })
            : ''
        }
        subtitle={
          drill
            ? t('permissionExplorer.coverage.drillDesc', {
                held: drill.cell.held,
                total: drill.cell.total,
              })
            : undefined
        }
        onClose={() => {
          setDrill(null);
        }}
      >
        {drill && (
          <div className="flex flex-col gap-2">
            {drill.cell.missing.length === 0 ? (
              <p className="text-sm">{t('permissionExplorer.coverage.allCovered')}</p>
            ) : (
              <>
                <p className="text-sm font-semibold">
                  {t('permissionExplorer.coverage.missingTitle')} ·{' '}
                  {t('permissionExplorer.coverage.missingCount', {
                    count: drill.cell.missing.length,
                  })}
                </p>
                <ul className="flex flex-col gap-0.5 font-mono text-xs">
                  {drill.cell.missing.map((s) => (
                    <li key={s}>{s}</li>
                  ))}
                </ul>
              </>
            )}
            <Button
              size="sm"
              onPress={() => {
                setDrill(null);
                navigate('roles');
              }}
            >
              {t('permissionExplorer.coverage.goEdit')}
            </Button>
          </div>
        )}
      </SideDrawer>
    </div>
  );
}

function Explorer(): ReactElement {
  const api = useEnterpriseAdminApi();
  const { t } = usePageContext();
  const members = useQuery(membersQuery(api));
  return (
    <div className="flex flex-col gap-4">
      <AdminPageHeader
        prefix="permissionExplorer"
        onRefresh={() => void members.refetch()}
        refreshing={members.isFetching}
      />
      <Tabs
        label={t('permissionExplorer.title')}
        items={[
          {
            key: 'module',
            label: t('permissionExplorer.dim.module'),
            content: <Matrix dim="module" />,
          },
          { key: 'shop', label: t('permissionExplorer.dim.shop'), content: <Matrix dim="shop" /> },
          { key: 'role', label: t('permissionExplorer.dimRole'), content: <Coverage /> },
        ]}
      />
    </div>
  );
}

export function PermissionExplorerPage(): ReactElement {
  return (
    <RequireEnterprise prefix="permissionExplorer">
      <Explorer />
    </RequireEnterprise>
  );
}
