import { Button, Chip, Dropdown } from '@heroui/react';
import { useQuery } from '@tanstack/react-query';
import { Download } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import { auditQuery, fetchAuditExport, type AuditEntry } from '@/api/enterpriseAdmin/audit';
import { EnterpriseAdminApiError } from '@/api/enterpriseAdmin/request';
import { errorMessage } from '@/api/errors';
import { DataTable, type DataColumn } from '@/components/DataTable';
import { DateInput } from '@/components/DateInput';
import { Select, TextInput } from '@/components/Field';
import { saveFile } from '@/components/download';
import { formatDateTime } from '@/components/format';
import { SideDrawer } from '@/components/SideDrawer';
import { AdminPageHeader, EmptyPanel, RequireEnterprise } from '../common';
import { useEnterpriseAdminApi, usePageContext } from '../context';
import {
  AUDIT_SOURCES,
  EMPTY_FILTERS,
  EXPORT_FORMATS,
  changesView,
  exportFileName,
  exportQuery,
  hasFilters,
  listQuery,
  pageCount,
  snapshotText,
  userAgentOf,
  withFilter,
  type AuditFilters,
  type AuditView,
  type ExportFormat,
} from './rules';

const SOURCE_TONE: Readonly<Record<string, 'accent' | 'default' | 'success' | 'warning'>> = {
  enterprise: 'accent',
  chatwoot: 'success',
  logto: 'warning',
};

function timeText(value: string | null): string {
  if (!value) return '—';
  return Number.isNaN(Date.parse(value)) ? value : formatDateTime(value);
}

function Audit(): ReactElement {
  const api = useEnterpriseAdminApi();
  const { t, scopes } = usePageContext();
  const [view, setView] = useState<AuditView>({ filters: EMPTY_FILTERS, page: 1 });
  const [open, setOpen] = useState<AuditEntry | null>(null);
  const [exporting, setExporting] = useState(false);
  const [banner, setBanner] = useState<{ tone: 'success' | 'danger'; text: string } | null>(null);
  const query = useQuery(auditQuery(api, listQuery(view)));
  const data = query.data;
  const available = data?.available !== false;
  const sourceLabel = (s: string): string =>
    (AUDIT_SOURCES as readonly string[]).includes(s) ? t(`auditLog.source.${s}`) : s;
  const set = (key: keyof AuditFilters) => (value: string) => {
    setView((v) => withFilter(v, key, value));
  };

  const runExport = async (format: ExportFormat): Promise<void> => {
    setExporting(true);
    setBanner(null);
    const upper = format.toUpperCase();
    try {
      const file = await fetchAuditExport(api, exportQuery(view.filters, format));
      saveFile(file.blob, exportFileName(file.disposition, format, new Date()));
      setBanner({ tone: 'success', text: t('auditLog.exportStarted', { format: upper }) });
    } catch (e) {
      const forbidden = e instanceof EnterpriseAdminApiError && e.status === 403;
      setBanner({
        tone: 'danger',
        text: forbidden
          ? t('auditLog.exportForbidden')
          : `${t('auditLog.exportFailed')}: ${errorMessage(e)}`,
      });
    } finally {
      setExporting(false);
    }
  };

  const columns: DataColumn<AuditEntry>[] = [
    { key: 'time', label: t('auditLog.columns.time'), render: (e) => timeText(e.occurredAt) },
    {
      key: 'actor',
      label: t('auditLog.columns.actor'),
      render: (e) => (
        <span className="flex flex-col">
          <span>{e.actorEmail ?? t('auditLog.systemActor')}</span>
          {e.actorUserId && <span className="text-xs text-muted">{e.actorUserId}</span>}
        </span>
      ),
    },
    {
      key: 'action',
      label: t('auditLog.columns.action'),
      render: (e) => (
        <Chip size="sm" variant="soft">
          {e.action}
        </Chip>
      ),
    },
    {
      key: 'resource',
      label: t('auditLog.columns.resource'),
      render: (e) =>
        e.resourceType ? (
          <span className="flex flex-col">
            <span>{e.resourceType}</span>
            {e.resourceId && <span className="text-xs text-muted">{e.resourceId}</span>}
          </span>
        ) : (
          '—'
        ),
    },
    {
      key: 'source',
      label: t('auditLog.columns.source'),
      render: (e) => (
        <Chip size="sm" color={SOURCE_TONE[e.source] ?? 'default'} variant="soft">
          {sourceLabel(e.source)}
        </Chip>
      ),
    },
    { key: 'ip', label: t('auditLog.columns.ip'), render: (e) => e.ipAddress ?? '—' },
  ];

  const canExport = scopes.has('shared:audit:export') && available;
  return (
    <div className="flex flex-col gap-4">
      <AdminPageHeader
        prefix="auditLog"
        onRefresh={() => void query.refetch()}
        refreshing={query.isFetching}
        actions={
          canExport && (
            <Dropdown>
              <Button size="sm" variant="secondary" isDisabled={exporting}>
                <Download
                  size={14}
                  aria-hidden="true"
                  className={exporting ? 'animate-bounce' : ''}
                />
                {t('auditLog.export')}
              </Button>
              <Dropdown.Popover>
                <Dropdown.Menu onAction={(key) => void runExport(String(key) as ExportFormat)}>
                  {EXPORT_FORMATS.map((f) => (
                    <Dropdown.Item
                      key={f}
                      id={f}
                      textValue={t('auditLog.exportAs', { format: f.toUpperCase() })}
                    >
                      {t('auditLog.exportAs', { format: f.toUpperCase() })}
                    </Dropdown.Item>
                  ))}
                </Dropdown.Menu>
              </Dropdown.Popover>
            </Dropdown>
          )
        }
      />
      {banner && (
        <div
          role="status"
          className={`flex items-center justify-between rounded-lg px-3 py-2 text-sm ${
            banner.tone === 'success'
              ? 'bg-success-soft text-success'
              : 'bg-danger-soft text-danger'
          }`}
        >
          <span>{banner.text}</span>
          <Button
            size="sm"
            variant="ghost"
            onPress={() => {
              setBanner(null);
            }}
          >
            ×
          </Button>
        </div>
      )}
      <div className="flex flex-wrap items-end gap-3">
        <TextInput
          label={t('auditLog.searchActorPlaceholder')}
          value={view.filters.actorUserId}
          onChange={set('actorUserId')}
        />
        <TextInput
          label={t('auditLog.resourceTypePlaceholder')}
          value={view.filters.resourceType}
          onChange={set('resourceType')}
        />
        <Select
          label={t('auditLog.filterSource')}
          value={view.filters.source}
          options={[
            { value: '', label: '—' },
            ...AUDIT_SOURCES.map((s) => ({ value: s, label: sourceLabel(s) })),
          ]}
          onChange={set('source')}
        />
        <DateInput
          label={t('auditLog.startDate')}
          value={view.filters.startDate}
          onChange={set('startDate')}
        />
        <DateInput
          label={t('auditLog.endDate')}
          value={view.filters.endDate}
          onChange={set('endDate')}
        />
        {hasFilters(view.filters) && (
          <Button
            size="sm"
            variant="ghost"
            onPress={() => {
              setView({ filters: EMPTY_FILTERS, page: 1 });
            }}
          >
            {t('auditLog.clearFilters')}
          </Button>
        )}
      </div>
      {!available ? (
        <EmptyPanel title={t('auditLog.pending.title')} description={t('auditLog.pending.desc')} />
      ) : (
        <>
          <p className="text-sm text-muted">
            {t('auditLog.totalLine', { total: data?.available ? data.total : 0 })}
          </p>
          <DataTable
            label={t('auditLog.title')}
            columns={columns}
            rows={data?.available ? data.entries : []}
            rowKey={(e) => `${e.source}:${e.id}`}
            loading={query.isPending}
            error={query.isError ? errorMessage(query.error) : null}
            onRetry={() => void query.refetch()}
            emptyTitle={
              hasFilters(view.filters) ? t('auditLog.noMatch.title') : t('auditLog.empty.title')
            }
            emptyHint={
              hasFilters(view.filters) ? t('auditLog.noMatch.desc') : t('auditLog.empty.desc')
            }
            onRowOpen={setOpen}
            page={view.page}
            pageCount={pageCount(data?.available ? data.total : 0)}
            onPageChange={(page) => {
              setView((v) => ({ ...v, page }));
            }}
          />
        </>
      )}
      <AuditDetail
        entry={open}
        sourceLabel={sourceLabel}
        onClose={() => {
          setOpen(null);
        }}
      />
    </div>
  );
}

function Panel({
  title,
  value,
  tone,
}: {
  title: string;
  value: Record<string, unknown> | null;
  tone: string;
}): ReactElement {
  const { t } = usePageContext();
  const text = snapshotText(value);
  return (
    <section aria-label={title} className={`flex-1 rounded-lg border p-2 ${tone}`}>
      <h3 className="mb-1 text-xs font-semibold">{title}</h3>
      {text === null ? (
        <p className="text-sm text-muted">{t('auditLog.detail.truncated')}</p>
      ) : (
        <pre className="overflow-auto whitespace-pre-wrap text-xs">{text}</pre>
      )}
    </section>
  );
}

function AuditDetail({
  entry,
  sourceLabel,
  onClose,
}: {
  entry: AuditEntry | null;
  sourceLabel: (s: string) => string;
  onClose: () => void;
}): ReactElement {
  const { t } = usePageContext();
  const kind = entry ? changesView(entry.before, entry.after) : 'none';
  const ua = entry ? userAgentOf(entry.after) : null;
  const row = (label: string, value: string): ReactElement => (
    <div className="flex gap-2 text-sm">
      <dt className="w-24 shrink-0 text-muted">{label}</dt>
      <dd className="break-all">{value}</dd>
    </div>
  );
  const before = (
    <Panel
      title={t('auditLog.detail.before')}
      value={entry?.before ?? null}
      tone="border-rose-300 bg-rose-50/40"
    />
  );
  const after = (
    <Panel
      title={t('auditLog.detail.after')}
      value={entry?.after ?? null}
      tone="border-emerald-300 bg-emerald-50/40"
    />
  );
  return (
    <SideDrawer
      open={entry !== null}
      title={t('auditLog.detail.title')}
      subtitle={entry?.action}
      onClose={onClose}
    >
      {entry && (
        <div className="flex flex-col gap-3">
          <dl className="flex flex-col gap-1">
            {row(t('auditLog.detail.time'), timeText(entry.occurredAt))}
            {row(t('auditLog.detail.source'), sourceLabel(entry.source))}
            {row(t('auditLog.detail.actor'), entry.actorEmail ?? t('auditLog.systemActor'))}
            {row(t('auditLog.detail.ip'), entry.ipAddress ?? '—')}
            {row(
              t('auditLog.detail.resource'),
              entry.resourceType
                ? `${entry.resourceType}${entry.resourceId ? ` · ${entry.resourceId}` : ''}`
                : '—',
            )}
            {entry.actorUserId && row(t('auditLog.detail.actorId'), entry.actorUserId)}
            {ua && row(t('auditLog.detail.ua'), ua)}
          </dl>
          <h3 className="font-semibold">{t('auditLog.detail.changes')}</h3>
          {kind === 'both' && (
            <div className="flex flex-col gap-2 md:flex-row">
              {before}
              {after}
            </div>
          )}
          {kind === 'afterOnly' && (
            <>
              <p className="text-sm text-muted">{t('auditLog.detail.afterOnly')}</p>
              {after}
            </>
          )}
          {kind === 'beforeOnly' && before}
          {kind === 'none' && (
            <p className="text-sm text-muted">{t('auditLog.detail.noChanges')}</p>
          )}
        </div>
      )}
    </SideDrawer>
  );
}

export function AuditLogPage(): ReactElement {
  return (
    <RequireEnterprise prefix="auditLog">
      <Audit />
    </RequireEnterprise>
  );
}
