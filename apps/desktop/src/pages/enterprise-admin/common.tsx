import { Button } from '@heroui/react';
import { Building2, Inbox, RefreshCw } from 'lucide-react';
import type { ReactElement, ReactNode } from 'react';
import { useEnterpriseAdminApi, usePageContext } from './context';

export interface AdminPageHeaderProps {
  /** The page's text prefix below "enterpriseAdmin.", e.g. "members". */
  prefix: string;
  actions?: ReactNode;
  /** Shows a refresh button that spins while `refreshing`. */
  onRefresh?: () => void;
  refreshing?: boolean;
}

/** Eyebrow, title, description and actions, from the page's own texts. */
export function AdminPageHeader({
  prefix,
  actions,
  onRefresh,
  refreshing = false,
}: AdminPageHeaderProps): ReactElement {
  const { t } = usePageContext();
  return (
    <header className="flex flex-wrap items-start justify-between gap-3">
      <div className="flex min-w-0 flex-col gap-1">
        <p className="text-xs font-semibold uppercase tracking-wide text-accent">
          {t(`${prefix}.eyebrow`)}
        </p>
        <h1 className="text-2xl font-bold text-foreground">{t(`${prefix}.title`)}</h1>
        <p className="text-sm text-muted">{t(`${prefix}.description`)}</p>
      </div>
      <div className="flex flex-wrap items-center gap-2">
        {onRefresh && (
          <Button variant="secondary" size="sm" isDisabled={refreshing} onPress={onRefresh}>
            <RefreshCw size={14} aria-hidden="true" className={refreshing ? 'animate-spin' : ''} />
            {t(`${prefix}.refresh`)}
          </Button>
        )}
        {actions}
      </div>
    </header>
  );
}

export interface EmptyPanelProps {
  title: string;
  description?: string;
  icon?: ReactNode;
  action?: ReactNode;
}

/** A quiet panel for "nothing here" and "not available" states (never an error). */
export function EmptyPanel({ title, description, icon, action }: EmptyPanelProps): ReactElement {
  return (
    <section
      aria-label={title}
      className="flex flex-col items-center gap-2 rounded-xl border border-dashed border-border bg-surface px-6 py-12 text-center"
    >
      <span className="text-accent" aria-hidden="true">
        {icon ?? <Inbox size={28} />}
      </span>
      <p className="font-semibold">{title}</p>
      {description && <p className="max-w-md text-sm text-muted">{description}</p>}
      {action}
    </section>
  );
}

/**
 * Renders `children` only with a selected enterprise; otherwise the page's
 * "noEnterprise" panel.
 */
export function RequireEnterprise({
  prefix,
  children,
}: {
  prefix: string;
  children: ReactNode;
}): ReactElement {
  const api = useEnterpriseAdminApi();
  const { t } = usePageContext();
  if (!api.enterpriseId) {
    return (
      <EmptyPanel
        icon={<Building2 size={28} />}
        title={t(`${prefix}.noEnterprise.title`)}
        description={t(`${prefix}.noEnterprise.desc`)}
      />
    );
  }
  return <>{children}</>;
}

/** The first letter of the first non-empty text, upper-cased, else "?". */
export function initialOf(...texts: (string | null | undefined)[]): string {
  const first = texts.find((s) => s !== undefined && s !== null && s.trim() !== '');
  return first ? (first.trim()[0] ?? '?').toUpperCase() : '?';
}

export function Initial({ text, src }: { text: string; src?: string }): ReactElement {
  if (src) return <img src={src} alt="" className="size-8 rounded-full object-cover" />;
  return (
    <span
      aria-hidden="true"
      className="flex size-8 shrink-0 items-center justify-center rounded-full bg-accent-soft text-sm font-semibold text-accent"
    >
      {text}
    </span>
  );
}
