import { Button, Chip } from '@heroui/react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { Plus } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import {
  ssoQuery,
  ssoWrites,
  type SsoConnection,
  type SsoTestResult,
} from '@/api/enterpriseAdmin/sso';
import { errorMessage } from '@/api/errors';
import { copyText } from '@/components/clipboard';
import { useConfirm } from '@/components/confirm';
import { DataTable, type DataColumn, type RowAction } from '@/components/DataTable';
import { Field, Select, TextInput } from '@/components/Field';
import { FormDialog } from '@/components/FormDialog';
import { formatDateTime } from '@/components/format';
import { NoticeBar } from '@/components/NoticeBar';
import { useNotice } from '@/components/notice';
import { SideDrawer } from '@/components/SideDrawer';
import { StatTile } from '@/components/StatTile';
import { ToggleSwitch } from '@/components/ToggleSwitch';
import { AdminPageHeader, EmptyPanel, RequireEnterprise } from '../common';
import { useEnterpriseAdminApi, usePageContext } from '../context';
import {
  PROTOCOLS,
  draftOf,
  filterConnections,
  protocolOf,
  ssoBody,
  ssoTiles,
  storedSecret,
  type Protocol,
  type SsoDraft,
} from './rules';

function Sso(): ReactElement {
  const api = useEnterpriseAdminApi();
  const client = useQueryClient();
  const { t } = usePageContext();
  const notice = useNotice();
  const confirm = useConfirm();
  const query = useQuery(ssoQuery(api));
  const writes = ssoWrites(api, client);
  const [search, setSearch] = useState('');
  const [protocol, setProtocol] = useState<Protocol | ''>('');
  const [editing, setEditing] = useState<SsoConnection | 'new' | null>(null);
  const [testing, setTesting] = useState<SsoConnection | null>(null);
  const [metadata, setMetadata] = useState<SsoConnection | null>(null);
  const data = query.data;
  const header = (
    <AdminPageHeader
      prefix="sso"
      onRefresh={() => void query.refetch()}
      refreshing={query.isFetching}
      actions={
        data?.available !== false && (
          <Button
            size="sm"
            onPress={() => {
              setEditing('new');
            }}
          >
            <Plus size={14} aria-hidden="true" />
            {t('sso.new')}
          </Button>
        )
      }
    />
  );
  if (data?.available === false) {
    return (
      <div className="flex flex-col gap-4">
        {header}
        <EmptyPanel
          title={t('sso.endpointMissing.title')}
          description={t('sso.endpointMissing.desc')}
        />
      </div>
    );
  }
  const rows = data?.connections ?? [];
  const tiles = ssoTiles(rows);
  const shown = filterConnections(rows, search, protocol);
  const label = (c: SsoConnection): string => c.name || t('sso.unnamed');

  const columns: DataColumn<SsoConnection>[] = [
    { key: 'name', label: t('sso.col.name'), render: label },
    {
      key: 'provider',
      label: t('sso.col.provider'),
      render: (c) => (
        <Chip size="sm" variant="soft">
          {t(`sso.provider.${protocolOf(c)}`)}
        </Chip>
      ),
    },
    {
      key: 'status',
      label: t('sso.col.status'),
      render: (c) =>
        c.isEnabled ? (
          <Chip size="sm" color="success">
            {t('sso.status.enabled')}
          </Chip>
        ) : (
          t('sso.status.disabled')
        ),
    },
    {
      key: 'enforce',
      label: t('sso.col.enforce'),
      render: (c) =>
        c.enforceLogin ? (
          <Chip size="sm" color="danger">
            {t('sso.enforce.on')}
          </Chip>
        ) : (
          t('sso.enforce.off')
        ),
    },
    {
      key: 'updatedAt',
      label: t('sso.col.updatedAt'),
      render: (c) => (c.updatedAt ? formatDateTime(c.updatedAt) : '—'),
    },
  ];
  const actions: RowAction<SsoConnection>[] = [
    { key: 'test', label: t('sso.test'), onAction: setTesting },
    {
      key: 'metadata',
      label: t('sso.spMetadata'),
      isShown: (c) => protocolOf(c) === 'saml',
      onAction: setMetadata,
    },
    { key: 'edit', label: t('sso.edit'), onAction: setEditing },
    {
      key: 'delete',
      label: t('sso.delete'),
      tone: 'danger',
      onAction: (c) =>
        void (async () => {
          const ok = await confirm({
            title: t('sso.confirmDelete', { name: label(c) }),
            body: c.isEnabled && c.enforceLogin ? t('sso.deleteEnforcedHint') : undefined,
            confirmText: t('sso.confirmDeleteBtn'),
            tone: 'danger',
          });
          if (ok === false) return;
          try {
            await writes.remove(c.id);
          } catch (e) {
            notice.fail(e);
          }
        })(),
    },
  ];

  return (
    <div className="flex flex-col gap-4">
      {header}
      <NoticeBar notice={notice} />
      <div className="grid grid-cols-1 gap-3 sm:grid-cols-3">
        <StatTile label={t('sso.stat.total')} value={tiles.total} />
        <StatTile label={t('sso.stat.enabled')} value={tiles.enabled} tone="success" />
        <StatTile
          label={t('sso.stat.enforced')}
          value={tiles.enforced}
          tone={tiles.enforced > 0 ? 'danger' : 'default'}
          hint={tiles.enforced > 0 ? t('sso.stat.enforcedBadge') : undefined}
        />
      </div>
      <div className="flex flex-wrap items-end gap-3">
        <TextInput
          label={t('sso.searchPlaceholder')}
          type="search"
          value={search}
          onChange={setSearch}
        />
        <Select
          label={t('sso.providerFilterAria')}
          value={protocol}
          options={[
            { value: '', label: t('sso.providerAll') },
            ...PROTOCOLS.map((p) => ({ value: p, label: t(`sso.provider.${p}`) })),
          ]}
          onChange={(v) => {
            setProtocol(v as Protocol | '');
          }}
        />
        <span className="text-sm text-muted">
          {t('sso.countLine', { shown: shown.length, total: rows.length })}
        </span>
      </div>
      <DataTable
        label={t('sso.title')}
        columns={columns}
        rows={shown}
        rowKey={(c) => c.id}
        rowActions={actions}
        loading={query.isPending}
        emptyTitle={rows.length === 0 ? t('sso.empty.title') : t('sso.noMatch.title')}
        emptyHint={rows.length === 0 ? t('sso.empty.desc') : t('sso.noMatch.desc')}
      />
      {editing !== null && (
        <ConnectionDrawer
          stored={editing === 'new' ? null : editing}
          onClose={() => {
            setEditing(null);
          }}
          save={(body) =>
            editing === 'new' ? writes.create(body) : writes.update(editing.id, body)
          }
        />
      )}
      {testing && (
        <TestDialog
          connection={testing}
          run={(probe) => writes.test(testing.id, probe)}
          onClose={() => {
            setTesting(null);
          }}
        />
      )}
      {metadata && (
        <MetadataDialog
          load={() => writes.metadata(metadata.id)}
          onClose={() => {
            setMetadata(null);
          }}
        />
      )}
    </div>
  );
}

function ConnectionDrawer({
  stored,
  onClose,
  save,
}: {
  stored: SsoConnection | null;
  onClose: () => void;
  save: (body: Parameters<ReturnType<typeof ssoWrites>['create']>[0]) => Promise<void>;
}): ReactElement {
  const { t } = usePageContext();
  const [draft, setDraft] = useState<SsoDraft>(() => draftOf(stored));
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const editing = stored !== null;
  const hasStored =
    storedSecret(stored) && stored !== null && protocolOf(stored) === draft.protocol;
  const set = (key: keyof SsoDraft) => (value: string) => {
    setDraft((d) => ({ ...d, [key]: value }));
  };
  const submit = async (): Promise<void> => {
    const check = ssoBody(draft, stored);
    if (!check.ok) {
      setError(t(`sso.${check.error}`));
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
      title={
        editing ? t('sso.editTitle', { name: stored.name || t('sso.unnamed') }) : t('sso.newTitle')
      }
      subtitle={editing ? undefined : t('sso.newSubtitle')}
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
              {t('sso.cancel')}
            </Button>
            <Button isDisabled={busy} onPress={() => void submit()}>
              {editing ? t('sso.save') : t('sso.create')}
            </Button>
          </div>
        </div>
      }
    >
      <div className="flex flex-col gap-3">
        <TextInput
          label={t('sso.fieldName')}
          isRequired
          value={draft.name}
          placeholder={t('sso.namePlaceholder')}
          onChange={set('name')}
        />
        <Select
          label={t('sso.fieldProvider')}
          value={draft.protocol}
          description={t('sso.providerHint')}
          options={PROTOCOLS.map((p) => ({ value: p, label: t(`sso.provider.${p}`) }))}
          onChange={(p) => {
            setDraft((d) => ({ ...d, protocol: p as Protocol }));
          }}
        />
        {draft.protocol === 'oidc' ? (
          <>
            <TextInput
              label={t('sso.field.issuer')}
              isRequired
              value={draft.issuer}
              placeholder={t('sso.placeholder.issuer')}
              description={t('sso.hint.issuer')}
              onChange={set('issuer')}
            />
            <TextInput
              label={t('sso.field.clientId')}
              isRequired
              value={draft.clientId}
              placeholder={t('sso.placeholder.clientId')}
              onChange={set('clientId')}
            />
            <Field
              label={t('sso.field.clientSecret')}
              description={hasStored ? t('sso.secretEditPlaceholder') : undefined}
            >
              {(id, describedBy) => (
                <input
                  id={id}
                  aria-describedby={describedBy}
                  type="password"
                  autoComplete="new-password"
                  className="w-full rounded-lg border border-border bg-surface px-2 py-1.5 text-sm"
                  placeholder={
                    editing ? t('sso.placeholder.secretEdit') : t('sso.placeholder.clientSecret')
                  }
                  value={draft.clientSecret}
                  onChange={(e) => {
                    set('clientSecret')(e.target.value);
                  }}
                />
              )}
            </Field>
            <TextInput
              label={t('sso.field.discoveryUrl')}
              value={draft.discoveryUrl}
              placeholder={t('sso.placeholder.discoveryUrl')}
              description={t('sso.hint.discoveryUrl')}
              onChange={set('discoveryUrl')}
            />
          </>
        ) : (
          <>
            <TextInput
              label={t('sso.field.idpEntityId')}
              isRequired
              value={draft.idpEntityId}
              placeholder={t('sso.placeholder.idpEntityId')}
              onChange={set('idpEntityId')}
            />
            <TextInput
              label={t('sso.field.idpSsoUrl')}
              isRequired
              value={draft.idpSsoUrl}
              placeholder={t('sso.placeholder.idpSsoUrl')}
              onChange={set('idpSsoUrl')}
            />
            <Field
              label={t('sso.field.idpX509Cert')}
              description={hasStored ? t('sso.secretEditPlaceholder') : undefined}
            >
              {(id, describedBy) => (
                <textarea
                  id={id}
                  aria-describedby={describedBy}
                  rows={5}
                  className="w-full rounded-lg border border-border bg-surface p-2 font-mono text-xs"
                  placeholder={
                    editing ? t('sso.placeholder.certEdit') : t('sso.placeholder.idpX509Cert')
                  }
                  value={draft.idpX509Cert}
                  onChange={(e) => {
                    set('idpX509Cert')(e.target.value);
                  }}
                />
              )}
            </Field>
          </>
        )}
        <ToggleSwitch
          label={t('sso.fieldEnabled')}
          title={t('sso.enabledHint')}
          isSelected={draft.isEnabled}
          onChange={(isEnabled) => {
            setDraft((d) => ({ ...d, isEnabled }));
          }}
        />
        <p className="-mt-2 text-xs text-muted">{t('sso.enabledHint')}</p>
        <ToggleSwitch
          label={t('sso.fieldEnforce')}
          isSelected={draft.enforceLogin}
          onChange={(enforceLogin) => {
            setDraft((d) => ({ ...d, enforceLogin }));
          }}
        />
        <p className="-mt-2 text-xs text-danger">{t('sso.enforceWarning')}</p>
      </div>
    </SideDrawer>
  );
}

function TestDialog({
  connection,
  run,
  onClose,
}: {
  connection: SsoConnection;
  run: (probe: boolean) => Promise<SsoTestResult>;
  onClose: () => void;
}): ReactElement {
  const { t } = usePageContext();
  const [probe, setProbe] = useState(false);
  const [result, setResult] = useState<SsoTestResult | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const oidc = protocolOf(connection) === 'oidc';
  return (
    <FormDialog
      isOpen
      title={t('sso.testTitle')}
      submitText={result ? t('sso.testAgain') : t('sso.testRun')}
      cancelText={t('sso.close')}
      busy={busy}
      error={error}
      onCancel={onClose}
      onSubmit={() =>
        void (async () => {
          setBusy(true);
          setError(null);
          try {
            setResult(await run(oidc && probe));
          } catch (e) {
            setError(errorMessage(e));
          } finally {
            setBusy(false);
          }
        })()
      }
    >
      <p className="text-sm">
        {t('sso.testDesc', {
          name: connection.name || t('sso.unnamed'),
          provider: t(`sso.provider.${protocolOf(connection)}`),
        })}
      </p>
      <p className="text-xs text-muted">{t('sso.testHandshakeNote')}</p>
      {oidc && (
        <ToggleSwitch
          label={t('sso.probeLabel')}
          title={t('sso.probeHint')}
          isSelected={probe}
          onChange={setProbe}
        />
      )}
      {result && (
        <div role="status" className="mt-2 flex flex-col gap-1 text-sm">
          <p className={`font-semibold ${result.ok ? 'text-success' : 'text-danger'}`}>
            {result.ok ? t('sso.resultOk') : t('sso.resultFail')}
          </p>
          {result.items.map((i) => (
            <p key={i.field} className={i.pass ? 'text-success' : 'text-danger'}>
              {`${i.field} · ${i.message}`}
            </p>
          ))}
          {result.discoveryMessage && (
            <p className={result.discoveryReachable ? 'text-success' : 'text-warning'}>
              {result.discoveryMessage}
            </p>
          )}
        </div>
      )}
    </FormDialog>
  );
}

function MetadataDialog({
  load,
  onClose,
}: {
  load: () => Promise<string>;
  onClose: () => void;
}): ReactElement {
  const { t } = usePageContext();
  const [text, setText] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  const [busy, setBusy] = useState(false);
  return (
    <FormDialog
      isOpen
      size="lg"
      title={t('sso.spMetadataTitle')}
      submitText={text === null ? t('sso.spMetadataLoad') : t('sso.reload')}
      cancelText={t('sso.close')}
      busy={busy}
      error={error}
      onCancel={onClose}
      onSubmit={() =>
        void (async () => {
          setBusy(true);
          setError(null);
          try {
            setText(await load());
          } catch (e) {
            setError(errorMessage(e));
          } finally {
            setBusy(false);
          }
        })()
      }
    >
      <p className="text-sm">{t('sso.spMetadataDesc')}</p>
      <p className="text-xs text-muted">{t('sso.spMetadataHint')}</p>
      {text === null ? (
        <p className="text-xs text-muted">{t('sso.spMetadataLoadHint')}</p>
      ) : (
        <>
          <pre className="max-h-64 overflow-auto rounded-lg bg-default p-2 text-xs">{text}</pre>
          <Button
            size="sm"
            variant="secondary"
            onPress={() =>
              void copyText(text).then((ok) => {
                if (!ok) return;
                setCopied(true);
                window.setTimeout(() => {
                  setCopied(false);
                }, 1800);
              })
            }
          >
            {copied ? t('sso.copied') : t('sso.copy')}
          </Button>
        </>
      )}
    </FormDialog>
  );
}

export function SsoPage(): ReactElement {
  return (
    <RequireEnterprise prefix="sso">
      <Sso />
    </RequireEnterprise>
  );
}
