import { Button, Chip } from '@heroui/react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { Plus, X } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import { modulePatterns, namespaceLabel } from '@/api/enterpriseAdmin/catalogue/catalogue';
import { departmentsQuery } from '@/api/enterpriseAdmin/departments';
import { shopOptionsQuery, userOptionsQuery } from '@/api/enterpriseAdmin/shops';
import {
  NarrowerLevelsRefused,
  subAdminsQuery,
  subAdminTemplatesQuery,
  subAdminWrites,
  type GrantDraft,
  type ModuleLevel,
  type SubAdminGrant,
} from '@/api/enterpriseAdmin/subAdmins';
import { errorMessage } from '@/api/errors';
import { CheckBox } from '@/components/CheckBox';
import { useConfirm } from '@/components/confirm';
import { DataTable, type DataColumn, type RowAction } from '@/components/DataTable';
import { Select, TextInput } from '@/components/Field';
import { NoticeBar } from '@/components/NoticeBar';
import { useNotice } from '@/components/notice';
import { SideDrawer } from '@/components/SideDrawer';
import { AdminPageHeader, RequireEnterprise } from '../common';
import { useEnterpriseAdminApi, usePageContext, type AdminT } from '../context';
import { applyTemplate, draftOf, grantMatches, removePattern } from './rules';

const LEVELS = [1, 2, 3, 4, 5];

function LevelChooser({
  value,
  onChange,
  t,
  label,
}: {
  value: number;
  onChange: (level: number) => void;
  t: AdminT;
  label: string;
}): ReactElement {
  return (
    <div role="group" aria-label={label} className="flex flex-wrap gap-1">
      {LEVELS.map((l) => (
        <Button
          key={l}
          size="sm"
          aria-pressed={value === l}
          variant={value === l ? 'primary' : 'secondary'}
          onPress={() => {
            onChange(l);
          }}
        >
          {t(`subAdmins.dataScope.${String(l)}`)}
        </Button>
      ))}
    </div>
  );
}

function Managed({
  depts,
  shops,
  chosenDepts,
  chosenShops,
  onChange,
  t,
}: {
  depts: { id: string; name: string }[];
  shops: { id: string; name: string }[];
  chosenDepts: string[];
  chosenShops: string[];
  onChange: (depts: string[], shops: string[]) => void;
  t: AdminT;
}): ReactElement {
  const flip = (list: string[], id: string): string[] =>
    list.includes(id) ? list.filter((x) => x !== id) : [...list, id];
  return (
    <div className="grid grid-cols-2 gap-2 rounded-lg border border-border p-2">
      <fieldset>
        <legend className="text-xs font-semibold">{t('subAdmins.managedDepts')}</legend>
        {depts.length === 0 && <p className="text-xs text-muted">{t('subAdmins.noDepts')}</p>}
        {depts.map((d) => (
          <CheckBox
            key={d.id}
            checked={chosenDepts.includes(d.id)}
            label={d.name}
            onChange={() => {
              onChange(flip(chosenDepts, d.id), chosenShops);
            }}
          />
        ))}
      </fieldset>
      <fieldset>
        <legend className="text-xs font-semibold">{t('subAdmins.managedShops')}</legend>
        {shops.length === 0 && <p className="text-xs text-muted">{t('subAdmins.noShops')}</p>}
        {shops.map((s) => (
          <CheckBox
            key={s.id}
            checked={chosenShops.includes(s.id)}
            label={s.name}
            onChange={() => {
              onChange(chosenDepts, flip(chosenShops, s.id));
            }}
          />
        ))}
      </fieldset>
    </div>
  );
}

function GrantDrawer({
  grant,
  open,
  grants,
  onClose,
  onSaved,
}: {
  grant: SubAdminGrant | null;
  open: boolean;
  grants: readonly SubAdminGrant[];
  onClose: () => void;
  onSaved: (degraded: boolean) => void;
}): ReactElement {
  const api = useEnterpriseAdminApi();
  const client = useQueryClient();
  const { t, scopes } = usePageContext();
  const templates = useQuery(subAdminTemplatesQuery(api));
  const users = useQuery(userOptionsQuery(api));
  const depts = useQuery(departmentsQuery(api));
  const shops = useQuery(shopOptionsQuery(api));
  const [draft, setDraft] = useState<GrantDraft>(() => draftOf(grant));
  const [opened, setOpened] = useState<ReadonlySet<string>>(
    () => new Set(draft.moduleScopes.map((p) => p.split(':')[0] ?? '')),
  );
  const [error, setError] = useState<string | null>(null);
  const [degraded, setDegraded] = useState(false);
  const [busy, setBusy] = useState(false);
  const patterns = modulePatterns(scopes.isPlatformAdmin);
  const byNs = new Map<string, typeof patterns>();
  for (const p of patterns) byNs.set(p.namespace, [...(byNs.get(p.namespace) ?? []), p]);
  const deptList = (depts.data?.flat ?? []).map((d) => ({ id: d.id, name: d.name }));
  const shopList = (shops.data ?? []).map((s) => ({ id: s.id, name: s.name }));
  const set = (patch: Partial<GrantDraft>): void => {
    setDraft((d) => ({ ...d, ...patch }));
  };
  const togglePattern = (p: string): void => {
    setDraft((d) =>
      d.moduleScopes.includes(p)
        ? removePattern(d, p)
        : { ...d, moduleScopes: [...d.moduleScopes, p] },
    );
  };
  const setOwn = (p: string, own: ModuleLevel | null): void => {
    setDraft((d) => {
      const next = Object.fromEntries(Object.entries(d.moduleDataScopes).filter(([k]) => k !== p));
      if (own) next[p] = own;
      return { ...d, moduleDataScopes: next };
    });
  };
  const save = async (): Promise<void> => {
    if (!grant && draft.userId === '') {
      setError(t('subAdmins.selectMemberRequired'));
      return;
    }
    if (!grant && grants.some((g) => g.userId === draft.userId && g.revokedAt === '')) {
      setError(t('subAdmins.alreadySubAdmin'));
      return;
    }
    if (draft.moduleScopes.length === 0) {
      setError(t('subAdmins.scopeRequired'));
      return;
    }
    setBusy(true);
    setError(null);
    try {
      const outcome = await subAdminWrites(api, client).save(
        grant?.id ?? null,
        draft,
        t('subAdmins.degradedRefused'),
      );
      if (outcome === 'degraded') {
        setDegraded(true);
        onSaved(true);
      } else {
        onSaved(false);
        onClose();
      }
    } catch (e) {
      setError(e instanceof NarrowerLevelsRefused ? e.message : errorMessage(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <SideDrawer
      open={open}
      title={grant ? t('subAdmins.drawerEditTitle') : t('subAdmins.drawerCreateTitle')}
      subtitle={
        grant
          ? grant.userDisplayName || grant.userEmail || grant.userId
          : t('subAdmins.drawerCreateSubtitle')
      }
      onClose={onClose}
      footer={
        <>
          <span className="mr-auto text-sm text-muted">
            {t('subAdmins.selectedCount', { count: draft.moduleScopes.length })}
          </span>
          <Button variant="tertiary" onPress={onClose}>
            {t('subAdmins.cancel')}
          </Button>
          <Button isDisabled={busy} onPress={() => void save()}>
            {grant ? t('subAdmins.save') : t('subAdmins.createGrant')}
          </Button>
        </>
      }
    >
      {degraded && (
        <div role="status" className="rounded-lg border border-warning p-2 text-sm">
          <p className="font-semibold">{t('subAdmins.degraded.title')}</p>
          <p>{t('subAdmins.degraded.desc')}</p>
        </div>
      )}
      {error && (
        <p role="alert" className="text-sm text-danger">
          {error}
        </p>
      )}
      <section
        aria-label={t('subAdmins.fillFromTemplate')}
        className="flex flex-wrap items-center gap-1"
      >
        <span className="text-sm font-medium">{t('subAdmins.fillFromTemplate')}</span>
        {(templates.data ?? []).map((tpl) => (
          <Button
            key={tpl.id}
            size="sm"
            variant="secondary"
            aria-description={tpl.description}
            onPress={() => {
              setDraft((d) => applyTemplate(d, tpl));
            }}
          >
            {tpl.label}
          </Button>
        ))}
      </section>
      {!grant && (
        <Select
          label={t('subAdmins.fieldMember')}
          value={draft.userId}
          placeholder={
            (users.data ?? []).length === 0
              ? t('subAdmins.noMembers')
              : t('subAdmins.memberUnselected')
          }
          options={(users.data ?? []).map((u) => ({
            value: u.id,
            label: u.name || u.email || u.id,
          }))}
          onChange={(v) => {
            set({ userId: v });
          }}
        />
      )}
      <section aria-label={t('subAdmins.fieldModuleScopes')} className="flex flex-col gap-1">
        <h3 className="text-sm font-semibold">{t('subAdmins.fieldModuleScopes')}</h3>
        {draft.moduleScopes.length > 0 && (
          <ul className="flex flex-wrap gap-1">
            {draft.moduleScopes.map((p) => (
              <li key={p}>
                <Chip size="sm">
                  <span className="font-mono">{p}</span>
                  <button
                    type="button"
                    className="ml-1"
                    aria-label={`${t('subAdmins.clearOverride')} ${p}`}
                    onClick={() => {
                      togglePattern(p);
                    }}
                  >
                    <X size={12} aria-hidden="true" />
                  </button>
                </Chip>
              </li>
            ))}
          </ul>
        )}
        <ul className="flex max-h-72 flex-col gap-1 overflow-auto">
          {[...byNs].map(([ns, list]) => {
            const chosen = list.filter((p) => draft.moduleScopes.includes(p.pattern)).length;
            const expanded = opened.has(ns);
            return (
              <li key={ns} className="rounded border border-border">
                <button
                  type="button"
                  aria-expanded={expanded}
                  className="flex w-full justify-between px-2 py-1 text-left text-sm"
                  onClick={() => {
                    setOpened((prev) => {
                      const next = new Set(prev);
                      if (next.has(ns)) next.delete(ns);
                      else next.add(ns);
                      return next;
                    });
                  }}
                >
                  <span className="font-medium">{namespaceLabel(ns)}</span>
                  <span className="text-xs text-muted">
                    {t('subAdmins.nsSelected', { count: chosen, total: list.length })}
                  </span>
                </button>
                {expanded && (
                  <div className="flex flex-col gap-0.5 px-2 pb-1">
                    {list.map((p) => (
                      <CheckBox
                        key={p.pattern}
                        checked={draft.moduleScopes.includes(p.pattern)}
                        onChange={() => {
                          togglePattern(p.pattern);
                        }}
                        label={
                          <span>
                            <span className="font-mono text-xs">{p.pattern}</span>{' '}
                            <span className="text-xs text-muted">
                              {p.label} · {p.count}
                            </span>
                          </span>
                        }
                      />
                    ))}
                  </div>
                )}
              </li>
            );
          })}
        </ul>
      </section>
      <section aria-label={t('subAdmins.fieldDataScope')} className="flex flex-col gap-1">
        <h3 className="text-sm font-semibold">{t('subAdmins.fieldDataScope')}</h3>
        <p className="text-xs text-muted">{t('subAdmins.globalScopeHint')}</p>
        <LevelChooser
          label={t('subAdmins.fieldDataScope')}
          value={draft.dataScope}
          t={t}
          onChange={(l) => {
            set({ dataScope: l });
          }}
        />
        {draft.dataScope === 2 && (
          <Managed
            depts={deptList}
            shops={shopList}
            chosenDepts={draft.managedDeptIds}
            chosenShops={draft.managedShopIds}
            t={t}
            onChange={(d, s) => {
              set({ managedDeptIds: d, managedShopIds: s });
            }}
          />
        )}
      </section>
      {draft.moduleScopes.length > 0 && (
        <section aria-label={t('subAdmins.perModuleTitle')} className="flex flex-col gap-2">
          <h3 className="text-sm font-semibold">{t('subAdmins.perModuleTitle')}</h3>
          <p className="text-xs text-muted">{t('subAdmins.perModuleHint')}</p>
          {draft.moduleScopes.map((p) => {
            const own = draft.moduleDataScopes[p];
            return (
              <div key={p} className="flex flex-col gap-1 rounded border border-border p-2">
                <div className="flex items-center justify-between gap-2">
                  <span className="font-mono text-xs">{p}</span>
                  {own ? (
                    <Button
                      size="sm"
                      variant="tertiary"
                      onPress={() => {
                        setOwn(p, null);
                      }}
                    >
                      {t('subAdmins.clearOverride')}
                    </Button>
                  ) : (
                    <span className="flex items-center gap-2 text-xs text-muted">
                      {t('subAdmins.inheritGlobal')}
                      <Button
                        size="sm"
                        variant="secondary"
                        onPress={() => {
                          setOwn(p, {
                            dataScope: draft.dataScope,
                            managedDeptIds: [],
                            managedShopIds: [],
                          });
                        }}
                      >
                        {t('subAdmins.overrideBtn')}
                      </Button>
                    </span>
                  )}
                </div>
                {own && (
                  <>
                    <LevelChooser
                      label={p}
                      value={own.dataScope}
                      t={t}
                      onChange={(l) => {
                        setOwn(p, { ...own, dataScope: l });
                      }}
                    />
                    {own.dataScope === 2 && (
                      <Managed
                        depts={deptList}
                        shops={shopList}
                        chosenDepts={own.managedDeptIds}
                        chosenShops={own.managedShopIds}
                        t={t}
                        onChange={(d, s) => {
                          setOwn(p, { ...own, managedDeptIds: d, managedShopIds: s });
                        }}
                      />
                    )}
                  </>
                )}
              </div>
            );
          })}
        </section>
      )}
      <TextInput
        label={t('subAdmins.fieldNotes')}
        placeholder={t('subAdmins.notesPlaceholder')}
        value={draft.notes}
        onChange={(v) => {
          set({ notes: v });
        }}
      />
    </SideDrawer>
  );
}

function SubAdmins(): ReactElement {
  const api = useEnterpriseAdminApi();
  const client = useQueryClient();
  const { t } = usePageContext();
  const confirm = useConfirm();
  const notice = useNotice();
  const query = useQuery(subAdminsQuery(api));
  const grants = query.data ?? [];
  const [search, setSearch] = useState('');
  const [includeRevoked, setIncludeRevoked] = useState(false);
  const [drawer, setDrawer] = useState<{ grant: SubAdminGrant | null } | null>(null);
  const shown = grants.filter(
    (g) => (includeRevoked || g.revokedAt === '') && grantMatches(g, search),
  );
  const revoke = async (g: SubAdminGrant): Promise<void> => {
    const answer = await confirm({
      title: t('subAdmins.revoke'),
      body: t('subAdmins.confirmRevoke', { name: g.userDisplayName || g.userEmail || g.userId }),
      tone: 'danger',
      confirmText: t('subAdmins.confirmRevokeBtn'),
      cancelText: t('subAdmins.cancel'),
    });
    if (answer === false) return;
    try {
      await subAdminWrites(api, client).revoke(g.id);
    } catch (e) {
      notice.fail(e);
    }
  };
  const columns: DataColumn<SubAdminGrant>[] = [
    {
      key: 'member',
      label: t('subAdmins.columns.member'),
      render: (g) => (
        <span className="flex flex-col">
          <span className="font-medium">{g.userDisplayName || g.userEmail || g.userId}</span>
          {g.userEmail && g.userEmail !== g.userDisplayName && (
            <span className="text-xs text-muted">{g.userEmail}</span>
          )}
        </span>
      ),
    },
    {
      key: 'scopes',
      label: t('subAdmins.columns.scopes'),
      render: (g) =>
        g.moduleScopes.length === 0 ? (
          t('subAdmins.scopesEmpty')
        ) : (
          <span className="flex flex-wrap gap-1" title={g.moduleScopes.join('\n')}>
            {g.moduleScopes.slice(0, 4).map((p) => (
              <Chip key={p} size="sm">
                <span className="font-mono">{p}</span>
              </Chip>
            ))}
            {g.moduleScopes.length > 4 && (
              <span className="text-xs text-muted">+{g.moduleScopes.length - 4}</span>
            )}
          </span>
        ),
    },
    {
      key: 'dataScope',
      label: t('subAdmins.columns.dataScope'),
      render: (g) => {
        const own = Object.keys(g.moduleDataScopes ?? {}).length;
        return (
          <span className="flex items-center gap-1">
            {t(`subAdmins.dataScope.${String(g.dataScope)}`)}
            {own > 0 && (
              <Chip size="sm" title={t('subAdmins.perModuleTooltip')}>
                {t('subAdmins.perModuleBadge', { count: own })}
              </Chip>
            )}
          </span>
        );
      },
    },
    {
      key: 'resources',
      label: t('subAdmins.columns.resources'),
      render: (g) =>
        g.managedDeptIds.length + g.managedShopIds.length === 0
          ? '—'
          : `${t('subAdmins.resDept', { count: g.managedDeptIds.length })} · ${t('subAdmins.resShop', { count: g.managedShopIds.length })}`,
    },
    {
      key: 'status',
      label: t('subAdmins.columns.status'),
      render: (g) => (
        <Chip size="sm" color={g.revokedAt === '' ? 'success' : 'default'}>
          {g.revokedAt === '' ? t('subAdmins.statusActive') : t('subAdmins.statusRevoked')}
        </Chip>
      ),
    },
  ];
  const actions: RowAction<SubAdminGrant>[] = [
    {
      key: 'edit',
      label: t('subAdmins.edit'),
      isShown: (g) => g.revokedAt === '',
      onAction: (g) => {
        setDrawer({ grant: g });
      },
    },
    {
      key: 'revoke',
      label: t('subAdmins.revoke'),
      tone: 'danger',
      isShown: (g) => g.revokedAt === '',
      onAction: (g) => void revoke(g),
    },
  ];
  return (
    <div className="flex flex-col gap-4">
      <AdminPageHeader
        prefix="subAdmins"
        onRefresh={() => void query.refetch()}
        refreshing={query.isFetching}
        actions={
          <Button
            size="sm"
            onPress={() => {
              setDrawer({ grant: null });
            }}
          >
            <Plus size={14} aria-hidden="true" />
            {t('subAdmins.newGrant')}
          </Button>
        }
      />
      <NoticeBar notice={notice} />
      <div className="flex flex-wrap items-end gap-4">
        <TextInput
          className="w-72"
          type="search"
          label={t('subAdmins.searchPlaceholder')}
          placeholder={t('subAdmins.searchPlaceholder')}
          value={search}
          onChange={setSearch}
        />
        <CheckBox
          checked={includeRevoked}
          onChange={setIncludeRevoked}
          label={t('subAdmins.includeRevoked')}
        />
        <span className="text-sm text-muted">
          {t('subAdmins.countLine', { shown: shown.length, total: grants.length })}
        </span>
      </div>
      <DataTable
        label={t('subAdmins.title')}
        columns={columns}
        rows={shown}
        rowKey={(g) => g.id}
        rowActions={actions}
        loading={query.isPending}
        error={query.isError ? errorMessage(query.error) : null}
        onRetry={() => void query.refetch()}
        emptyTitle={
          grants.length === 0 ? t('subAdmins.emptyNoGrants.title') : t('subAdmins.noMatch.title')
        }
        emptyHint={
          grants.length === 0 ? t('subAdmins.emptyNoGrants.desc') : t('subAdmins.noMatch.desc')
        }
      />
      {drawer && (
        <GrantDrawer
          key={drawer.grant?.id ?? 'new'}
          open
          grant={drawer.grant}
          grants={grants}
          onClose={() => {
            setDrawer(null);
          }}
          onSaved={(degraded) => {
            if (!degraded) notice.succeed(t('subAdmins.save'));
          }}
        />
      )}
    </div>
  );
}

export function SubAdminsPage(): ReactElement {
  return (
    <RequireEnterprise prefix="subAdmins">
      <SubAdmins />
    </RequireEnterprise>
  );
}
