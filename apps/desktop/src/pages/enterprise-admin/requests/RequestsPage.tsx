import { Button, Chip } from '@heroui/react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { KeyRound, LayoutGrid, Store } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement, ReactNode } from 'react';
import { moduleTargets } from '@/api/enterpriseAdmin/catalogue/catalogue';
import {
  myRequestsQuery,
  REQUEST_PERMISSIONS,
  requestQueueQuery,
  requestTargetsQuery,
  requestWrites,
  TARGET_TYPES,
  targetSummary,
  type PermissionRequest,
  type RequestPermission,
  type TargetType,
} from '@/api/enterpriseAdmin/requests';
import { errorMessage } from '@/api/errors';
import { CheckBox } from '@/components/CheckBox';
import { useConfirm } from '@/components/confirm';
import { DataTable, type DataColumn } from '@/components/DataTable';
import { Select, TextArea, TextInput } from '@/components/Field';
import { FormDialog } from '@/components/FormDialog';
import { formatDateTime } from '@/components/format';
import { Tabs } from '@/components/Tabs';
import { AdminPageHeader, EmptyPanel, RequireEnterprise } from '../common';
import { useEnterpriseAdminApi, usePageContext, type AdminT } from '../context';

const TYPE_ICON: Record<string, ReactNode> = {
  shop: <Store size={14} aria-hidden="true" />,
  module: <LayoutGrid size={14} aria-hidden="true" />,
  role: <KeyRound size={14} aria-hidden="true" />,
};

const STATE_COLOR: Record<string, 'warning' | 'success' | 'danger' | 'default'> = {
  pending: 'warning',
  approved: 'success',
  rejected: 'danger',
  cancelled: 'default',
};

function when(text: string): string {
  const d = new Date(text);
  return text === '' || Number.isNaN(d.getTime()) ? '—' : formatDateTime(d);
}

function TargetCell({ request, t }: { request: PermissionRequest; t: AdminT }): ReactElement {
  const summary = targetSummary(request.targetIds);
  return (
    <span className="flex items-center gap-1">
      {TYPE_ICON[request.targetType]}
      {t(`requests.targetType.${request.targetType}`)} ·{' '}
      {'ids' in summary ? summary.ids || '—' : t('requests.targetCount', { count: summary.count })}
    </span>
  );
}

function StateChip({ state, t }: { state: string; t: AdminT }): ReactElement {
  return (
    <Chip size="sm" color={STATE_COLOR[state] ?? 'warning'}>
      {t(`requests.state.${state}`)}
    </Chip>
  );
}

function SubmitTab(): ReactElement {
  const api = useEnterpriseAdminApi();
  const client = useQueryClient();
  const { t, scopes } = usePageContext();
  const targets = useQuery(requestTargetsQuery(api));
  const [type, setType] = useState<TargetType>('shop');
  const [chosen, setChosen] = useState<string[]>([]);
  const [permission, setPermission] = useState<RequestPermission>('read');
  const [reason, setReason] = useState('');
  const [search, setSearch] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [submitted, setSubmitted] = useState<number | null>(null);
  const [busy, setBusy] = useState(false);
  const toggle = (id: string): void => {
    setChosen((prev) => (prev.includes(id) ? prev.filter((x) => x !== id) : [...prev, id]));
    setSubmitted(null);
  };
  const needle = search.trim().toLowerCase();
  const shops = (targets.data?.shops ?? []).filter(
    (s) =>
      needle === '' || s.name.toLowerCase().includes(needle) || s.id.toLowerCase().includes(needle),
  );
  const submit = async (): Promise<void> => {
    if (chosen.length === 0) {
      setError(t('requests.form.errNoTarget'));
      return;
    }
    setBusy(true);
    setError(null);
    try {
      await requestWrites(api, client).submit({
        targetType: type,
        targetIds: chosen,
        requestedPermission: permission,
        reason,
      });
      setSubmitted(chosen.length);
      setChosen([]);
      setReason('');
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  };
  const options = (): ReactNode => {
    if (targets.isPending)
      return <p className="text-sm text-muted">{t('requests.loadingOptions')}</p>;
    if (type === 'shop') {
      if ((targets.data?.shops ?? []).length === 0)
        return <p className="text-sm text-muted">{t('requests.form.noShops')}</p>;
      return (
        <div className="flex flex-col gap-2">
          <TextInput
            type="search"
            label={t('requests.form.shopSearch')}
            value={search}
            onChange={setSearch}
          />
          {shops.length === 0 && (
            <p className="text-sm text-muted">{t('requests.form.noShopMatch')}</p>
          )}
          <ul className="flex max-h-72 flex-col gap-1 overflow-auto">
            {shops.map((s) => (
              <li key={s.id}>
                <CheckBox
                  checked={chosen.includes(s.id)}
                  onChange={() => {
                    toggle(s.id);
                  }}
                  label={
                    <span className="flex flex-col">
                      {s.name}
                      <span className="text-xs text-muted">{s.platform}</span>
                    </span>
                  }
                />
              </li>
            ))}
          </ul>
        </div>
      );
    }
    if (type === 'module') {
      return (
        <ul className="grid grid-cols-2 gap-1">
          {moduleTargets(scopes.isPlatformAdmin).map((m) => (
            <li key={m.id}>
              <CheckBox
                checked={chosen.includes(m.id)}
                onChange={() => {
                  toggle(m.id);
                }}
                label={
                  <span className="flex flex-col">
                    {m.label}
                    <span className="font-mono text-xs text-muted">{m.id}</span>
                  </span>
                }
              />
            </li>
          ))}
        </ul>
      );
    }
    const roles = targets.data?.roles ?? [];
    if (roles.length === 0)
      return <p className="text-sm text-muted">{t('requests.form.noRoles')}</p>;
    return (
      <ul className="flex flex-col gap-1">
        {roles.map((r) => (
          <li key={r.id}>
            <CheckBox
              checked={chosen.includes(r.id)}
              onChange={() => {
                toggle(r.id);
              }}
              label={
                <span className="flex items-center gap-2">
                  {r.label || r.name}
                  <span className="font-mono text-xs text-muted">{r.name}</span>
                </span>
              }
            />
          </li>
        ))}
      </ul>
    );
  };
  return (
    <div className="grid gap-4 lg:grid-cols-2">
      <section aria-label={t('requests.form.targetHeading')} className="flex flex-col gap-2">
        <h2 className="font-semibold">{t('requests.form.targetHeading')}</h2>
        <p className="text-xs text-muted">{t('requests.form.targetHint')}</p>
        <div role="group" aria-label={t('requests.form.targetHeading')} className="flex gap-2">
          {TARGET_TYPES.map((k) => (
            <Button
              key={k}
              size="sm"
              variant={k === type ? 'primary' : 'secondary'}
              aria-pressed={k === type}
              onPress={() => {
                setType(k);
                setChosen([]);
                setError(null);
                setSubmitted(null);
              }}
            >
              {TYPE_ICON[k]}
              {t(`requests.targetType.${k}`)}
            </Button>
          ))}
        </div>
        {options()}
      </section>
      <section aria-label={t('requests.form.detailHeading')} className="flex flex-col gap-3">
        <h2 className="font-semibold">{t('requests.form.detailHeading')}</h2>
        <Select
          label={t('requests.form.permission')}
          value={permission}
          options={REQUEST_PERMISSIONS.map((p) => ({
            value: p,
            label: t(`requests.permission.${p}`),
          }))}
          onChange={(v) => {
            setPermission(v as RequestPermission);
          }}
        />
        <TextArea
          label={t('requests.form.reason')}
          placeholder={t('requests.form.reasonPlaceholder')}
          value={reason}
          rows={4}
          onChange={setReason}
        />
        <p className="text-sm text-muted">
          {t('requests.form.selectedCount', { count: chosen.length })}
        </p>
        {error && (
          <p role="alert" className="text-sm text-danger">
            {error}
          </p>
        )}
        {submitted !== null && (
          <p role="status" className="text-sm text-success">
            {t('requests.form.submitted', { count: submitted })}
          </p>
        )}
        <Button isDisabled={chosen.length === 0 || busy} onPress={() => void submit()}>
          {t('requests.form.submit')}
        </Button>
      </section>
    </div>
  );
}

function MineTab(): ReactElement {
  const api = useEnterpriseAdminApi();
  const client = useQueryClient();
  const confirm = useConfirm();
  const { t } = usePageContext();
  const mine = useQuery(myRequestsQuery(api));
  const [error, setError] = useState<string | null>(null);
  if (mine.data && !mine.data.available) {
    return (
      <EmptyPanel title={t('requests.pending.title')} description={t('requests.pending.desc')} />
    );
  }
  const cancel = async (r: PermissionRequest): Promise<void> => {
    const answer = await confirm({
      title: t('requests.cancelRequest'),
      body: t('requests.confirmCancel'),
      tone: 'danger',
      confirmText: t('requests.confirmCancelBtn'),
      cancelText: t('requests.cancel'),
    });
    if (answer === false) return;
    try {
      setError(null);
      await requestWrites(api, client).cancel(r.id);
    } catch (e) {
      setError(errorMessage(e));
    }
  };
  const columns: DataColumn<PermissionRequest>[] = [
    {
      key: 'target',
      label: t('requests.columns.target'),
      render: (r) => <TargetCell request={r} t={t} />,
    },
    {
      key: 'permission',
      label: t('requests.columns.permission'),
      render: (r) => t(`requests.permission.${r.requestedPermission}`),
    },
    { key: 'reason', label: t('requests.columns.reason'), render: (r) => r.reason || '—' },
    {
      key: 'state',
      label: t('requests.columns.state'),
      render: (r) => <StateChip state={r.state} t={t} />,
    },
    { key: 'createdAt', label: t('requests.columns.createdAt'), render: (r) => when(r.createdAt) },
    {
      key: 'actions',
      label: t('requests.columns.actions'),
      render: (r) =>
        r.state === 'pending' ? (
          <Button size="sm" variant="tertiary" onPress={() => void cancel(r)}>
            {t('requests.cancelRequest')}
          </Button>
        ) : (
          '—'
        ),
    },
  ];
  const rows = mine.data?.requests ?? [];
  return (
    <div className="flex flex-col gap-2">
      <div className="flex items-center justify-between">
        <span className="text-sm text-muted">
          {t('requests.mineCount', { count: rows.length })}
        </span>
        <Button
          size="sm"
          variant="secondary"
          isDisabled={mine.isFetching}
          onPress={() => void mine.refetch()}
        >
          {t('requests.refresh')}
        </Button>
      </div>
      {error && (
        <p role="alert" className="text-sm text-danger">
          {error}
        </p>
      )}
      <DataTable
        label={t('requests.tab.mine')}
        columns={columns}
        rows={rows}
        rowKey={(r) => r.id}
        loading={mine.isPending}
        error={mine.isError ? errorMessage(mine.error) : null}
        emptyTitle={t('requests.emptyMine.title')}
        emptyHint={t('requests.emptyMine.desc')}
      />
    </div>
  );
}

function DecisionDialog({
  request,
  approve,
  onClose,
}: {
  request: PermissionRequest | null;
  approve: boolean;
  onClose: () => void;
}): ReactElement {
  const api = useEnterpriseAdminApi();
  const client = useQueryClient();
  const { t } = usePageContext();
  const [note, setNote] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const close = (): void => {
    setNote('');
    setError(null);
    onClose();
  };
  const decide = async (): Promise<void> => {
    if (!request) return;
    setBusy(true);
    setError(null);
    try {
      const writes = requestWrites(api, client);
      await (approve ? writes.approve(request.id, note) : writes.reject(request.id, note));
      close();
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <FormDialog
      isOpen={request !== null}
      title={approve ? t('requests.approve') : t('requests.reject')}
      submitText={approve ? t('requests.approve') : t('requests.reject')}
      cancelText={t('requests.cancel')}
      tone={approve ? 'primary' : 'danger'}
      busy={busy}
      error={error}
      onCancel={close}
      onSubmit={() => void decide()}
    >
      {request && (
        <>
          <p className="text-sm font-semibold">
            {t(`requests.targetType.${request.targetType}`)} ·{' '}
            {t(`requests.permission.${request.requestedPermission}`)}
          </p>
          <p className="break-all text-sm">{request.targetIds.join(', ') || '—'}</p>
          {request.reason && <p className="text-sm text-muted">{request.reason}</p>}
          {approve && request.targetType === 'shop' && (
            <p className="text-xs text-muted">{t('requests.autoGrantHint')}</p>
          )}
          <TextArea
            label={t('requests.decisionNote')}
            placeholder={t('requests.decisionNotePlaceholder')}
            value={note}
            rows={3}
            onChange={setNote}
          />
        </>
      )}
    </FormDialog>
  );
}

function QueueTab({ open }: { open: boolean }): ReactElement {
  const api = useEnterpriseAdminApi();
  const { t } = usePageContext();
  const queue = useQuery(requestQueueQuery(api, 'pending', open));
  const [deciding, setDeciding] = useState<{ request: PermissionRequest; approve: boolean } | null>(
    null,
  );
  if (queue.data && !queue.data.available) {
    return (
      <EmptyPanel title={t('requests.pending.title')} description={t('requests.pending.desc')} />
    );
  }
  const rows = queue.data?.requests ?? [];
  const columns: DataColumn<PermissionRequest>[] = [
    {
      key: 'requester',
      label: t('requests.columns.requester'),
      render: (r) => (
        <span className="flex flex-col">
          <span className="font-mono text-xs">{r.requesterUserId}</span>
          {r.requester && <span className="text-xs text-muted">{r.requester}</span>}
        </span>
      ),
    },
    {
      key: 'target',
      label: t('requests.columns.target'),
      render: (r) => <TargetCell request={r} t={t} />,
    },
    {
      key: 'permission',
      label: t('requests.columns.permission'),
      render: (r) => t(`requests.permission.${r.requestedPermission}`),
    },
    { key: 'reason', label: t('requests.columns.reason'), render: (r) => r.reason || '—' },
    { key: 'createdAt', label: t('requests.columns.createdAt'), render: (r) => when(r.createdAt) },
    {
      key: 'actions',
      label: t('requests.columns.actions'),
      render: (r) => (
        <span className="flex gap-1">
          <Button
            size="sm"
            onPress={() => {
              setDeciding({ request: r, approve: true });
            }}
          >
            {t('requests.approve')}
          </Button>
          <Button
            size="sm"
            variant="danger"
            onPress={() => {
              setDeciding({ request: r, approve: false });
            }}
          >
            {t('requests.reject')}
          </Button>
        </span>
      ),
    },
  ];
  return (
    <div className="flex flex-col gap-2">
      <div className="flex items-center justify-between">
        <span className="text-sm text-muted">
          {t('requests.queueCount', { count: rows.length })}
        </span>
        <Button
          size="sm"
          variant="secondary"
          isDisabled={queue.isFetching}
          onPress={() => void queue.refetch()}
        >
          {t('requests.refresh')}
        </Button>
      </div>
      <DataTable
        label={t('requests.tab.queue')}
        columns={columns}
        rows={rows}
        rowKey={(r) => r.id}
        loading={open && queue.isPending}
        error={queue.isError ? errorMessage(queue.error) : null}
        emptyTitle={t('requests.emptyQueue.title')}
        emptyHint={t('requests.emptyQueue.desc')}
      />
      <DecisionDialog
        request={deciding?.request ?? null}
        approve={deciding?.approve ?? true}
        onClose={() => {
          setDeciding(null);
        }}
      />
    </div>
  );
}

function Requests(): ReactElement {
  const { t, scopes } = usePageContext();
  const [tab, setTab] = useState('submit');
  const items = [
    { key: 'submit', label: t('requests.tab.submit'), content: <SubmitTab /> },
    { key: 'mine', label: t('requests.tab.mine'), content: <MineTab /> },
    ...(scopes.has('shared:team:manage')
      ? [
          {
            key: 'queue',
            label: t('requests.tab.queue'),
            content: <QueueTab open={tab === 'queue'} />,
          },
        ]
      : []),
  ];
  return (
    <div className="flex flex-col gap-4">
      <AdminPageHeader prefix="requests" />
      <Tabs label={t('requests.title')} items={items} onChange={setTab} />
    </div>
  );
}

export function RequestsPage(): ReactElement {
  return (
    <RequireEnterprise prefix="requests">
      <Requests />
    </RequireEnterprise>
  );
}
