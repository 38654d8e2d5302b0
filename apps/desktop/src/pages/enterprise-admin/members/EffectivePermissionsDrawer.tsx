import { Chip, Spinner } from '@heroui/react';
import { useQuery } from '@tanstack/react-query';
import type { ReactElement } from 'react';
import {
  effectivePermissionsQuery,
  overallDataScope,
  type Member,
} from '@/api/enterpriseAdmin/members';
import { SideDrawer } from '@/components/SideDrawer';
import { EmptyPanel } from '../common';
import { useEnterpriseAdminApi, usePageContext } from '../context';

const SOURCE_KEY: Record<string, string> = {
  role: 'role',
  'sub-admin': 'subAdmin',
  share: 'share',
  'role-resource': 'roleResource',
  direct: 'direct',
};

export function memberTitle(m: Pick<Member, 'name' | 'username' | 'id'>): string {
  return m.name || m.username || m.id;
}

function Body({ member }: { member: Member }): ReactElement {
  const api = useEnterpriseAdminApi();
  const { t } = usePageContext();
  const query = useQuery(effectivePermissionsQuery(api, member.id, member.roleNames));
  if (query.isPending) {
    return (
      <div className="flex justify-center py-10">
        <Spinner aria-label={t('loading')} />
      </div>
    );
  }
  if (query.isError) {
    return (
      <EmptyPanel
        title={t('members.perms.error.title')}
        description={t('members.perms.error.desc')}
      />
    );
  }
  if (!query.data.available) {
    return (
      <EmptyPanel
        title={t('members.perms.pending.title')}
        description={t('members.perms.pending.desc')}
      />
    );
  }
  const perms = query.data.data;
  if (!perms) {
    return (
      <EmptyPanel
        title={t('members.perms.empty.title')}
        description={t('members.perms.empty.desc')}
      />
    );
  }
  const overall = overallDataScope(perms);
  const tiles: [string, string | number][] = [
    ['scopes', perms.scopes.length],
    ['modules', perms.modules.length],
    ['shops', perms.shops.length],
    ['dataScope', overall === null ? '—' : `L${String(overall)}`],
  ];
  return (
    <div className="flex flex-col gap-4">
      <dl className="grid grid-cols-4 gap-2">
        {tiles.map(([key, value]) => (
          <div key={key} className="rounded-lg border border-border p-2">
            <dt className="text-xs text-muted">{t(`members.perms.summary.${key}`)}</dt>
            <dd className="font-mono text-lg font-bold">{value}</dd>
          </div>
        ))}
      </dl>
      <section aria-label={t('members.perms.modules.title')} className="flex flex-col gap-2">
        <h3 className="font-semibold">{t('members.perms.modules.title')}</h3>
        <p className="text-xs text-muted">{t('members.perms.modules.desc')}</p>
        {perms.modules.length === 0 && (
          <p className="text-sm text-muted">{t('members.perms.modules.empty')}</p>
        )}
        {perms.modules.map((m) => {
          const lvl = perms.dataScopePerModule[m.app];
          return (
            <div key={m.app} className="rounded-lg border border-border p-2">
              <div className="flex items-center justify-between gap-2">
                <span className="font-mono text-sm font-semibold">{m.app}</span>
                {lvl !== undefined && (
                  <Chip size="sm">
                    {t('members.perms.dataScope.label')} L{lvl} ·{' '}
                    {t(`members.perms.dataScope.L${String(lvl)}`)}
                  </Chip>
                )}
              </div>
              <p className="mt-1 break-all font-mono text-xs text-muted">{m.scopes.join(' ')}</p>
            </div>
          );
        })}
      </section>
      <section aria-label={t('members.perms.shops.title')} className="flex flex-col gap-2">
        <h3 className="font-semibold">{t('members.perms.shops.title')}</h3>
        <p className="text-xs text-muted">{t('members.perms.shops.desc')}</p>
        {perms.shops.length === 0 && (
          <p className="text-sm text-muted">{t('members.perms.shops.empty')}</p>
        )}
        <ul className="flex flex-col gap-1">
          {perms.shops.map((s) => (
            <li
              key={`${s.shopId}:${s.via}`}
              className="flex items-center justify-between gap-2 text-sm"
            >
              <span>{s.shopName || s.shopId}</span>
              <span className="flex items-center gap-1">
                <Chip size="sm" color={s.permission === 'manage' ? 'warning' : 'default'}>
                  {s.permission}
                </Chip>
                <span className="text-xs text-muted">
                  {s.via === 'share'
                    ? t('members.perms.shops.viaShare')
                    : t('members.perms.shops.viaRole')}
                </span>
              </span>
            </li>
          ))}
        </ul>
      </section>
      {perms.fieldsExcluded.length > 0 && (
        <section aria-label={t('members.perms.fields.title')} className="flex flex-col gap-1">
          <h3 className="font-semibold">{t('members.perms.fields.title')}</h3>
          <p className="text-xs text-muted">{t('members.perms.fields.desc')}</p>
          <p className="flex flex-wrap gap-2">
            {perms.fieldsExcluded.map((f) => (
              <s key={f} className="font-mono text-xs">
                {f}
              </s>
            ))}
          </p>
        </section>
      )}
      <section aria-label={t('members.perms.sources.title')} className="flex flex-col gap-1">
        <h3 className="font-semibold">{t('members.perms.sources.title')}</h3>
        <p className="text-xs text-muted">{t('members.perms.sources.desc')}</p>
        {perms.sources.length === 0 && (
          <p className="text-sm text-muted">{t('members.perms.sources.empty')}</p>
        )}
        <ul className="flex flex-col gap-1">
          {perms.sources.map((s, i) => (
            <li
              key={`${s.type}:${s.label}:${String(i)}`}
              className="flex flex-wrap items-center gap-2 text-sm"
            >
              <Chip size="sm">{t(`members.perms.source.${SOURCE_KEY[s.type] ?? 'role'}`)}</Chip>
              <span className="font-semibold">{s.label}</span>
              <span className="text-xs text-muted">{s.detail}</span>
            </li>
          ))}
        </ul>
      </section>
    </div>
  );
}

/** What a member can do in the end, and where each right comes from. */
export function EffectivePermissionsDrawer({
  member,
  onClose,
}: {
  member: Member | null;
  onClose: () => void;
}): ReactElement {
  const { t } = usePageContext();
  return (
    <SideDrawer
      open={member !== null}
      title={member ? t('members.perms.drawerTitle', { name: memberTitle(member) }) : ''}
      subtitle={member ? member.primaryEmail || member.username || member.id : undefined}
      onClose={onClose}
    >
      {member && <Body member={member} />}
    </SideDrawer>
  );
}
