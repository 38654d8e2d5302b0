import { Button, Chip } from '@heroui/react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { AlertTriangle, Plus, RefreshCcw } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import {
  accountsQuery,
  cloudWrites,
  credentialsQuery,
  diagnosisQuery,
  type CloudAccount,
} from '@/api/enterpriseAdmin/cloud';
import { errorMessage } from '@/api/errors';
import { useConfirm } from '@/components/confirm';
import { DataTable, type DataColumn, type RowAction } from '@/components/DataTable';
import { Field, Select, TextInput } from '@/components/Field';
import { formatDateTime } from '@/components/format';
import { NoticeBar } from '@/components/NoticeBar';
import { useNotice } from '@/components/notice';
import { SideDrawer } from '@/components/SideDrawer';
import { StatTile } from '@/components/StatTile';
import { AdminPageHeader, RequireEnterprise } from '../common';
import { useEnterpriseAdminApi, usePageContext } from '../context';
import {
  ACCOUNT_STATUSES,
  accountBody,
  accountStatusTone,
  accountTiles,
  diagnosisTone,
  filterAccounts,
  formatMoney,
  lowRunway,
  type AccountDraft,
} from './rules';

const P = 'cloudAccounts';

function Accounts(): ReactElement {
  const api = useEnterpriseAdminApi();
  const client = useQueryClient();
  const { t } = usePageContext();
  const notice = useNotice();
  const confirm = useConfirm();
  const query = useQuery(accountsQuery(api));
  const rows = query.data ?? [];
  const writes = cloudWrites(api, client);
  const [search, setSearch] = useState('');
  const [status, setStatus] = useState('');
  const [checking, setChecking] = useState<string | null>(null);
  const [checkingAll, setCheckingAll] = useState(false);
  const [summary, setSummary] = useState<string | null>(null);
  const [editing, setEditing] = useState<CloudAccount | 'new' | null>(null);
  const [diagnosing, setDiagnosing] = useState<CloudAccount | null>(null);
  const tiles = accountTiles(rows);
  const shown = filterAccounts(rows, search, status);
  const providerLabel = (p: string): string => t(`${P}.provider.${p}`);

  const check = async (a: CloudAccount): Promise<void> => {
    setChecking(a.id);
    try {
      await writes.checkAccount(a.id);
    } catch (e) {
      // A failed check is shown, not swallowed: the row keeps its last state.
      notice.fail(`${a.name}: ${errorMessage(e)}`);
    } finally {
      setChecking(null);
    }
  };
  const checkAll = async (): Promise<void> => {
    setCheckingAll(true);
    try {
      const r = await writes.checkAll();
      setSummary(t(`${P}.checkAllResult`, { ...r }));
    } catch (e) {
      setSummary(errorMessage(e));
    } finally {
      setCheckingAll(false);
    }
  };

  const columns: DataColumn<CloudAccount>[] = [
    {
      key: 'name',
      label: t(`${P}.col.name`),
      render: (a) => (
        <span className="flex flex-col items-start gap-1">
          <span>{a.name || t(`${P}.unnamed`)}</span>
          <Chip size="sm" variant="soft">
            {providerLabel(a.provider)}
          </Chip>
        </span>
      ),
    },
    {
      key: 'credential',
      label: t(`${P}.col.credential`),
      render: (a) =>
        a.credentialName ?? (
          <span className="flex items-center gap-1 text-warning">
            <AlertTriangle size={14} aria-hidden="true" />
            {t(`${P}.noCredential`)}
          </span>
        ),
    },
    {
      key: 'balance',
      label: t(`${P}.col.balance`),
      render: (a) => formatMoney(a.balance, a.balanceCurrency),
    },
    {
      key: 'spend',
      label: t(`${P}.col.spendBudget`),
      render: (a) => (
        <span className="flex flex-col text-xs">
          <span>{`${t(`${P}.monthShort`)} ${formatMoney(a.monthlySpend, a.balanceCurrency)}`}</span>
          <span className="text-muted">{`${t(`${P}.budgetShort`)} ${formatMoney(a.budgetAmount, a.balanceCurrency)}`}</span>
        </span>
      ),
    },
    {
      key: 'status',
      label: t(`${P}.col.status`),
      render: (a) => {
        const tone = accountStatusTone(a.status);
        const days = lowRunway(a.estimatedDaysLeft);
        return (
          <span className="flex flex-wrap items-center gap-1">
            <Chip size="sm" color={tone}>
              {t(
                `${P}.status.${(ACCOUNT_STATUSES as readonly string[]).includes(a.status) ? a.status : 'pending'}`,
              )}
            </Chip>
            {days !== null && (
              <span className="flex items-center gap-1 text-xs text-warning">
                <AlertTriangle size={12} aria-hidden="true" />
                {t(`${P}.daysLeft`, { days })}
              </span>
            )}
          </span>
        );
      },
    },
    {
      key: 'lastCheck',
      label: t(`${P}.col.lastCheck`),
      render: (a) =>
        checking === a.id ? '…' : a.lastCheckAt ? formatDateTime(a.lastCheckAt) : '—',
    },
  ];
  const actions: RowAction<CloudAccount>[] = [
    { key: 'diagnose', label: t(`${P}.diagnose`), onAction: setDiagnosing },
    {
      key: 'check',
      label: t(`${P}.check`),
      isDisabled: () => checking !== null,
      onAction: (a) => void check(a),
    },
    { key: 'edit', label: t(`${P}.edit`), onAction: setEditing },
    {
      key: 'delete',
      label: t(`${P}.delete`),
      tone: 'danger',
      onAction: (a) =>
        void (async () => {
          const ok = await confirm({
            title: t(`${P}.confirmDelete`, { name: a.name }),
            body: t(`${P}.deleteCredHint`),
            confirmText: t(`${P}.confirmDeleteBtn`),
            tone: 'danger',
          });
          if (ok === false) return;
          try {
            await writes.removeAccount(a.id);
          } catch (e) {
            notice.fail(e);
          }
        })(),
    },
  ];

  return (
    <div className="flex flex-col gap-4">
      <AdminPageHeader
        prefix={P}
        onRefresh={() => void query.refetch()}
        refreshing={query.isFetching}
        actions={
          <>
            <Button
              size="sm"
              variant="secondary"
              isDisabled={rows.length === 0 || checkingAll}
              onPress={() => void checkAll()}
            >
              <RefreshCcw
                size={14}
                aria-hidden="true"
                className={checkingAll ? 'animate-spin' : ''}
              />
              {t(`${P}.checkAll`)}
            </Button>
            <Button
              size="sm"
              onPress={() => {
                setEditing('new');
              }}
            >
              <Plus size={14} aria-hidden="true" />
              {t(`${P}.new`)}
            </Button>
          </>
        }
      />
      <NoticeBar notice={notice} />
      {summary && (
        <div
          role="status"
          className="flex items-center justify-between rounded-lg bg-accent-soft px-3 py-2 text-sm"
        >
          <span>{summary}</span>
          <Button
            size="sm"
            variant="ghost"
            onPress={() => {
              setSummary(null);
            }}
          >
            {t(`${P}.dismiss`)}
          </Button>
        </div>
      )}
      <div className="grid grid-cols-1 gap-3 sm:grid-cols-3">
        <StatTile label={t(`${P}.stat.total`)} value={tiles.total} />
        <StatTile label={t(`${P}.stat.healthy`)} value={tiles.healthy} tone="success" />
        <StatTile
          label={t(`${P}.stat.attention`)}
          value={tiles.attention}
          tone={tiles.attention > 0 ? 'danger' : 'default'}
          hint={tiles.attention > 0 ? t(`${P}.stat.needsAttention`) : undefined}
        />
      </div>
      <div className="flex flex-wrap items-end gap-3">
        <TextInput
          label={t(`${P}.searchPlaceholder`)}
          type="search"
          value={search}
          onChange={setSearch}
        />
        <Select
          label={t(`${P}.statusFilterAria`)}
          value={status}
          options={[
            { value: '', label: t(`${P}.statusAll`) },
            ...ACCOUNT_STATUSES.map((s) => ({ value: s, label: t(`${P}.status.${s}`) })),
          ]}
          onChange={setStatus}
        />
        <span className="text-sm text-muted">
          {t(`${P}.countLine`, { shown: shown.length, total: rows.length })}
        </span>
      </div>
      <DataTable
        label={t(`${P}.title`)}
        columns={columns}
        rows={shown}
        rowKey={(a) => a.id}
        rowActions={actions}
        loading={query.isPending}
        error={query.isError ? errorMessage(query.error) : null}
        onRetry={() => void query.refetch()}
        emptyTitle={rows.length === 0 ? t(`${P}.empty.title`) : t(`${P}.noMatch.title`)}
        emptyHint={rows.length === 0 ? t(`${P}.empty.desc`) : t(`${P}.noMatch.desc`)}
      />
      {editing !== null && (
        <AccountDrawer
          stored={editing === 'new' ? null : editing}
          onClose={() => {
            setEditing(null);
          }}
          save={(body) =>
            editing === 'new' ? writes.createAccount(body) : writes.updateAccount(editing.id, body)
          }
        />
      )}
      {diagnosing && (
        <DiagnosisDrawer
          account={diagnosing}
          onClose={() => {
            setDiagnosing(null);
          }}
        />
      )}
    </div>
  );
}

function AccountDrawer({
  stored,
  onClose,
  save,
}: {
  stored: CloudAccount | null;
  onClose: () => void;
  save: (body: Record<string, unknown>) => Promise<void>;
}): ReactElement {
  const api = useEnterpriseAdminApi();
  const { t } = usePageContext();
  const creds = useQuery(credentialsQuery(api));
  const [draft, setDraft] = useState<AccountDraft>(() => ({
    name: stored?.name ?? '',
    credentialId: '',
    budget: stored?.budgetAmount === null || stored === null ? '' : String(stored.budgetAmount),
    regions: stored?.regionList.join(', ') ?? '',
  }));
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const creating = stored === null;
  const noCreds = creating && creds.isSuccess && creds.data.length === 0;
  const submit = async (): Promise<void> => {
    const check = accountBody(draft, creating);
    if (!check.ok) {
      setError(t(`${P}.${check.error}`));
      return;
    }
    setBusy(true);
    setError(null);
    try {
      await save(check.body);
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
      title={creating ? t(`${P}.newTitle`) : t(`${P}.editTitle`, { name: stored.name })}
      subtitle={creating ? t(`${P}.newSubtitle`) : undefined}
      onClose={onClose}
      footer={
        <div className="flex w-full flex-col gap-2">
          {error && (
            <p role="alert" className="text-sm text-danger">
              {error}
            </p>
          )}
          <div className="flex justify-end gap-2">
            <Button variant="secondary" onPress={onClose}>
              {t(`${P}.cancel`)}
            </Button>
            <Button isDisabled={busy || noCreds} onPress={() => void submit()}>
              {creating ? t(`${P}.create`) : t(`${P}.save`)}
            </Button>
          </div>
        </div>
      }
    >
      <div className="flex flex-col gap-3">
        <TextInput
          label={t(`${P}.fieldName`)}
          isRequired
          value={draft.name}
          placeholder={t(`${P}.namePlaceholder`)}
          onChange={(name) => {
            setDraft((d) => ({ ...d, name }));
          }}
        />
        {creating ? (
          noCreds ? (
            <p className="text-sm text-warning">{t(`${P}.noCredsHint`)}</p>
          ) : (
            <Select
              label={t(`${P}.fieldCredential`)}
              value={draft.credentialId}
              placeholder={t(`${P}.credentialPlaceholder`)}
              description={t(`${P}.credentialProviderNote`)}
              options={(creds.data ?? []).map((c) => ({
                value: c.id,
                label: `${c.name || t('cloudCredentials.unnamed')} · ${t(`${P}.provider.${c.provider}`)}`,
              }))}
              onChange={(credentialId) => {
                setDraft((d) => ({ ...d, credentialId }));
              }}
            />
          )
        ) : (
          <p className="text-sm">
            {`${t(`${P}.fieldCredential`)}: ${stored.credentialName ?? stored.credentialId ?? t(`${P}.noCredential`)}`}
            <span className="block text-xs text-muted">{t(`${P}.credentialLocked`)}</span>
          </p>
        )}
        <TextInput
          label={t(`${P}.fieldBudget`)}
          value={draft.budget}
          placeholder={t(`${P}.budgetPlaceholder`)}
          description={t(`${P}.budgetNote`)}
          onChange={(budget) => {
            setDraft((d) => ({ ...d, budget }));
          }}
        />
        <Field label={t(`${P}.fieldRegions`)} description={t(`${P}.regionsNote`)}>
          {(id, describedBy) => (
            <textarea
              id={id}
              aria-describedby={describedBy}
              rows={3}
              className="w-full rounded-lg border border-border bg-surface p-2 text-sm"
              placeholder={t(`${P}.regionsPlaceholder`)}
              value={draft.regions}
              onChange={(e) => {
                const regions = e.target.value;
                setDraft((d) => ({ ...d, regions }));
              }}
            />
          )}
        </Field>
      </div>
    </SideDrawer>
  );
}

function DiagnosisDrawer({
  account,
  onClose,
}: {
  account: CloudAccount;
  onClose: () => void;
}): ReactElement {
  const api = useEnterpriseAdminApi();
  const { t } = usePageContext();
  const diag = useQuery(diagnosisQuery(api, account.id));
  const d = diag.data;
  const tone = d ? diagnosisTone(d.status) : 'default';
  const a = d?.account ?? account;
  const days = a.estimatedDaysLeft;
  const row = (label: string, value: string, warn = false): ReactElement => (
    <div className="flex gap-2 text-sm">
      <dt className="w-28 shrink-0 text-muted">{label}</dt>
      <dd className={warn ? 'text-warning' : ''}>{value}</dd>
    </div>
  );
  return (
    <SideDrawer
      open
      title={t(`${P}.diagnoseTitle`)}
      subtitle={account.name}
      onClose={onClose}
      footer={
        <Button
          variant="secondary"
          isDisabled={diag.isFetching}
          onPress={() => void diag.refetch()}
        >
          {t(`${P}.reRun`)}
        </Button>
      }
    >
      {diag.isError && <p className="text-sm text-danger">{errorMessage(diag.error)}</p>}
      {d && (
        <div className="flex flex-col gap-3">
          <section
            role="status"
            className={`rounded-lg p-3 ${tone === 'success' ? 'bg-success-soft' : tone === 'warning' ? 'bg-warning-soft' : 'bg-danger-soft'}`}
          >
            <p className="font-semibold">
              {t(`${P}.diagStatus.${['ok', 'warning'].includes(d.status) ? d.status : 'error'}`)}
            </p>
            <p className="text-sm">{d.message}</p>
          </section>
          <h3 className="font-semibold">{t(`${P}.diagMetrics`)}</h3>
          <dl className="flex flex-col gap-1">
            {row(t(`${P}.metric.balance`), formatMoney(a.balance, a.balanceCurrency))}
            {row(t(`${P}.metric.monthlySpend`), formatMoney(a.monthlySpend, a.balanceCurrency))}
            {row(t(`${P}.metric.dailyAvg`), formatMoney(a.dailyAvgSpend, a.balanceCurrency))}
            {row(t(`${P}.metric.budget`), formatMoney(a.budgetAmount, a.balanceCurrency))}
            {row(
              t(`${P}.metric.daysLeft`),
              days === null ? '—' : t(`${P}.daysValue`, { days: days.toFixed(1) }),
              days !== null && days < 7,
            )}
          </dl>
          <h3 className="font-semibold">{t(`${P}.diagContext`)}</h3>
          <dl className="flex flex-col gap-1">
            {row(t(`${P}.metric.credential`), a.credentialName ?? t(`${P}.noCredential`))}
            {row(t(`${P}.metric.provider`), t(`${P}.provider.${a.provider}`))}
            {row(t(`${P}.metric.lastCheck`), a.lastCheckAt ? formatDateTime(a.lastCheckAt) : '—')}
            {a.lastCheckError && row('', a.lastCheckError, true)}
          </dl>
        </div>
      )}
    </SideDrawer>
  );
}

export function CloudAccountsPage(): ReactElement {
  return (
    <RequireEnterprise prefix={P}>
      <Accounts />
    </RequireEnterprise>
  );
}
