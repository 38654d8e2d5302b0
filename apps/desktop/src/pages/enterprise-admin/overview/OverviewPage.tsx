import { Button, Chip } from '@heroui/react';
import { useQuery } from '@tanstack/react-query';
import {
  ArrowRight,
  CircleCheck,
  GitPullRequestArrow,
  Store,
  TriangleAlert,
  UserX,
  Users,
} from 'lucide-react';
import type { ReactElement, ReactNode } from 'react';
import { overviewQuery } from '@/api/enterpriseAdmin/overview';
import { SectionCard } from '@/components/SectionCard';
import { AdminPageHeader, RequireEnterprise } from '../common';
import { useEnterpriseAdminApi, usePageContext, type AdminPageKey } from '../context';

interface TileProps {
  label: string;
  value: ReactNode;
  hint: string;
  icon: ReactNode;
  caution?: boolean;
  badge?: string | undefined;
  onPress: () => void;
}

function Tile({
  label,
  value,
  hint,
  icon,
  caution = false,
  badge,
  onPress,
}: TileProps): ReactElement {
  return (
    <button
      type="button"
      onClick={onPress}
      className={`flex flex-col gap-1 rounded-xl border bg-surface p-4 text-left hover:border-accent ${
        caution ? 'border-warning' : 'border-border'
      }`}
    >
      <span className="flex items-center justify-between gap-2 text-xs text-muted">
        <span className="flex items-center gap-1">
          <span aria-hidden="true">{icon}</span>
          {label}
        </span>
        {badge && (
          <Chip size="sm" color="warning">
            {badge}
          </Chip>
        )}
      </span>
      <span
        className={`font-mono text-2xl font-bold ${caution ? 'text-warning' : 'text-foreground'}`}
      >
        {value}
      </span>
      <span className="text-xs text-muted">{hint}</span>
    </button>
  );
}

function Figures(): ReactElement {
  const api = useEnterpriseAdminApi();
  const { t, navigate, scopes } = usePageContext();
  const figures = useQuery(overviewQuery(api));
  const f = figures.data;
  const go = (page: AdminPageKey) => () => {
    navigate(page);
  };
  const noRole = f?.noRoleMembers ?? 0;
  const unbound = f?.unboundShops ?? 0;
  const links: { key: AdminPageKey; text: string; shown: boolean }[] = [
    { key: 'shop-binding', text: 'shopBinding', shown: true },
    { key: 'members', text: 'members', shown: true },
    {
      key: 'permission-explorer',
      text: 'permissionExplorer',
      shown: scopes.hasAny('shared:team:read', 'shared:team:manage'),
    },
    { key: 'requests', text: 'requests', shown: true },
    { key: 'audit-log', text: 'auditLog', shown: scopes.has('shared:audit:read') },
  ];
  return (
    <div className="flex flex-col gap-4">
      <AdminPageHeader
        prefix="overview"
        onRefresh={() => void figures.refetch()}
        refreshing={figures.isFetching}
      />
      <div className="grid grid-cols-2 gap-3 lg:grid-cols-4">
        <Tile
          label={t('overview.stat.noRoleMembers.label')}
          value={f ? noRole : '…'}
          icon={<UserX size={14} />}
          caution={noRole > 0}
          badge={noRole > 0 ? t('overview.badge.needAction') : undefined}
          hint={t(
            noRole > 0
              ? 'overview.stat.noRoleMembers.hintWarn'
              : 'overview.stat.noRoleMembers.hintOk',
          )}
          onPress={go('members')}
        />
        <Tile
          label={t('overview.stat.unboundShops.label')}
          value={f ? unbound : '…'}
          icon={<Store size={14} />}
          caution={unbound > 0}
          badge={unbound > 0 ? t('overview.badge.needAction') : undefined}
          hint={t(
            unbound > 0
              ? 'overview.stat.unboundShops.hintWarn'
              : 'overview.stat.unboundShops.hintOk',
          )}
          onPress={go('shop-binding')}
        />
        <Tile
          label={t('overview.stat.pendingRequests.label')}
          value={!f ? '…' : f.pendingRequestsAvailable ? f.pendingRequests : '—'}
          icon={<GitPullRequestArrow size={14} />}
          badge={
            f?.pendingRequestsAvailable && f.pendingRequests > 0
              ? t('overview.badge.pending')
              : undefined
          }
          hint={t(
            f && !f.pendingRequestsAvailable
              ? 'overview.stat.pendingRequests.todo'
              : 'overview.stat.pendingRequests.hint',
          )}
          onPress={go('requests')}
        />
        <Tile
          label={t('overview.stat.members.label')}
          value={f ? f.members : '…'}
          icon={<Users size={14} />}
          hint={t('overview.stat.members.hint', {
            shops: f?.shops ?? 0,
            bindings: f?.bindings ?? 0,
          })}
          onPress={go('members')}
        />
      </div>
      <SectionCard title={t('overview.alerts.title')} icon={<TriangleAlert size={16} />}>
        <p className="mb-2 text-sm text-muted">{t('overview.alerts.desc')}</p>
        {f && noRole === 0 && unbound === 0 ? (
          <div className="flex items-center gap-2 text-sm">
            <CircleCheck size={16} className="text-success" aria-hidden="true" />
            <span className="font-semibold">{t('overview.alerts.allClear.title')}</span>
            <span className="text-muted">{t('overview.alerts.allClear.desc')}</span>
          </div>
        ) : (
          <ul className="flex flex-col gap-2">
            {noRole > 0 && (
              <li className="flex items-center justify-between gap-2 text-sm">
                {t('overview.alerts.noRoleMembers', { count: noRole })}
                <Button size="sm" variant="secondary" onPress={go('members')}>
                  {t('overview.alerts.noRoleMembersCta')}
                </Button>
              </li>
            )}
            {unbound > 0 && (
              <li className="flex items-center justify-between gap-2 text-sm">
                {t('overview.alerts.unboundShops', { count: unbound })}
                <Button size="sm" variant="secondary" onPress={go('shop-binding')}>
                  {t('overview.alerts.unboundShopsCta')}
                </Button>
              </li>
            )}
          </ul>
        )}
      </SectionCard>
      <SectionCard title={t('overview.quickLinks.title')}>
        <ul className="grid grid-cols-1 gap-2 md:grid-cols-2 lg:grid-cols-3">
          {links
            .filter((l) => l.shown)
            .map((l) => (
              <li key={l.key}>
                <button
                  type="button"
                  onClick={go(l.key)}
                  className="flex w-full items-center justify-between gap-2 rounded-lg border border-border p-3 text-left hover:border-accent"
                >
                  <span className="flex flex-col">
                    <span className="text-sm font-semibold">
                      {t(`overview.quickLinks.${l.text}.title`)}
                    </span>
                    <span className="text-xs text-muted">
                      {t(`overview.quickLinks.${l.text}.desc`)}
                    </span>
                  </span>
                  <ArrowRight size={14} aria-hidden="true" />
                </button>
              </li>
            ))}
        </ul>
      </SectionCard>
    </div>
  );
}

export function OverviewPage(): ReactElement {
  return (
    <RequireEnterprise prefix="overview">
      <Figures />
    </RequireEnterprise>
  );
}
