import { Button, Chip } from '@heroui/react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { Plus } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import { cloudWrites, credentialsQuery, type CloudCredential } from '@/api/enterpriseAdmin/cloud';
import { errorMessage } from '@/api/errors';
import { useConfirm } from '@/components/confirm';
import { DataTable, type DataColumn, type RowAction } from '@/components/DataTable';
import { Field, Select, TextInput } from '@/components/Field';
import { FormDialog } from '@/components/FormDialog';
import { formatDateTime } from '@/components/format';
import { NoticeBar } from '@/components/NoticeBar';
import { useNotice } from '@/components/notice';
import { SideDrawer } from '@/components/SideDrawer';
import { StatTile } from '@/components/StatTile';
import { AdminPageHeader, RequireEnterprise } from '../common';
import { useEnterpriseAdminApi, usePageContext } from '../context';
import {
  CLOUD_PROVIDERS,
  baseFields,
  credentialBody,
  credentialStatusTone,
  newDraft,
  parsesAsJson,
  platformFields,
  withProvider,
  type CredentialDraft,
} from './rules';

const P = 'cloudCredentials';

function Credentials(): ReactElement {
  const api = useEnterpriseAdminApi();
  const client = useQueryClient();
  const { t } = usePageContext();
  const notice = useNotice();
  const confirm = useConfirm();
  const query = useQuery(credentialsQuery(api));
  const rows = query.data ?? [];
  const writes = cloudWrites(api, client);
  const [search, setSearch] = useState('');
  const [provider, setProvider] = useState('');
  const [editing, setEditing] = useState<CloudCredential | 'new' | null>(null);
  const [verifying, setVerifying] = useState<CloudCredential | null>(null);
  const providerLabel = (p: string): string => t(`${P}.provider.${p}`);

  const q = search.trim().toLowerCase();
  const shown = rows.filter(
    (c) =>
      (provider === '' || c.provider === provider) &&
      (q === '' ||
        [c.name, c.provider, c.accessKeyId ?? ''].some((v) => v.toLowerCase().includes(q))),
  );
  const active = rows.filter((c) => c.status === 'active').length;

  const columns: DataColumn<CloudCredential>[] = [
    { key: 'name', label: t(`${P}.col.name`), render: (c) => c.name || t(`${P}.unnamed`) },
    {
      key: 'provider',
      label: t(`${P}.col.provider`),
      render: (c) => (
        <Chip size="sm" variant="soft">
          {providerLabel(c.provider)}
        </Chip>
      ),
    },
    {
      key: 'accessKeyId',
      label: t(`${P}.col.accessKeyId`),
      render: (c) => <code>{c.accessKeyId ?? '—'}</code>,
    },
    { key: 'region', label: t(`${P}.col.region`), render: (c) => c.region ?? '—' },
    {
      key: 'status',
      label: t(`${P}.col.status`),
      render: (c) => {
        const tone = credentialStatusTone(c.status);
        return (
          <Chip size="sm" color={tone}>
            {t(`${P}.status.${tone === 'default' ? 'pending' : c.status}`)}
          </Chip>
        );
      },
    },
    {
      key: 'lastVerified',
      label: t(`${P}.col.lastVerified`),
      render: (c) => (c.lastVerifiedAt ? formatDateTime(c.lastVerifiedAt) : '—'),
    },
  ];
  const actions: RowAction<CloudCredential>[] = [
    { key: 'verify', label: t(`${P}.verify`), onAction: setVerifying },
    { key: 'edit', label: t(`${P}.edit`), onAction: setEditing },
    {
      key: 'delete',
      label: t(`${P}.delete`),
      tone: 'danger',
      onAction: (c) =>
        void (async () => {
          const ok = await confirm({
            title: t(`${P}.confirmDelete`, { name: c.name }),
            body: t(`${P}.deleteVmHint`),
            confirmText: t(`${P}.confirmDeleteBtn`),
            tone: 'danger',
          });
          if (ok === false) return;
          try {
            await writes.removeCredential(c.id);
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
          <Button
            size="sm"
            onPress={() => {
              setEditing('new');
            }}
          >
            <Plus size={14} aria-hidden="true" />
            {t(`${P}.new`)}
          </Button>
        }
      />
      <NoticeBar notice={notice} />
      <div className="grid grid-cols-1 gap-3 sm:grid-cols-3">
        <StatTile label={t(`${P}.stat.total`)} value={rows.length} />
        <StatTile label={t(`${P}.stat.active`)} value={active} tone="success" />
        <StatTile
          label={t(`${P}.stat.unverified`)}
          value={rows.length - active}
          tone={rows.length - active > 0 ? 'danger' : 'default'}
          hint={rows.length - active > 0 ? t(`${P}.stat.needsAttention`) : undefined}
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
          label={t(`${P}.providerFilterAria`)}
          value={provider}
          options={[
            { value: '', label: t(`${P}.providerAll`) },
            ...CLOUD_PROVIDERS.map((p) => ({ value: p, label: providerLabel(p) })),
          ]}
          onChange={setProvider}
        />
        <span className="text-sm text-muted">
          {t(`${P}.countLine`, { shown: shown.length, total: rows.length })}
        </span>
      </div>
      <DataTable
        label={t(`${P}.title`)}
        columns={columns}
        rows={shown}
        rowKey={(c) => c.id}
        rowActions={actions}
        loading={query.isPending}
        error={query.isError ? errorMessage(query.error) : null}
        onRetry={() => void query.refetch()}
        emptyTitle={rows.length === 0 ? t(`${P}.empty.title`) : t(`${P}.noMatch.title`)}
        emptyHint={rows.length === 0 ? t(`${P}.empty.desc`) : t(`${P}.noMatch.desc`)}
      />
      {editing !== null && (
        <CredentialDrawer
          stored={editing === 'new' ? null : editing}
          onClose={() => {
            setEditing(null);
          }}
          save={(body) =>
            editing === 'new'
              ? writes.createCredential(body)
              : writes.updateCredential(editing.id, body)
          }
        />
      )}
      {verifying && (
        <VerifyDialog
          credential={verifying}
          providerLabel={providerLabel(verifying.provider)}
          verify={() => writes.verifyCredential(verifying.id)}
          onClose={() => {
            setVerifying(null);
          }}
        />
      )}
    </div>
  );
}

function CredentialDrawer({
  stored,
  onClose,
  save,
}: {
  stored: CloudCredential | null;
  onClose: () => void;
  save: (body: Record<string, unknown>) => Promise<void>;
}): ReactElement {
  const { t } = usePageContext();
  const [draft, setDraft] = useState<CredentialDraft>(() =>
    stored ? { ...newDraft(), name: stored.name, provider: stored.provider } : newDraft(),
  );
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const creating = stored === null;
  const base = baseFields(draft.provider);
  const fields = platformFields(draft.provider);
  const rainyun = draft.provider === 'rainyun';

  const submit = async (): Promise<void> => {
    const check = credentialBody(draft, creating);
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

  const fieldLabel = (key: string): string =>
    draft.provider === 'azure' && key === 'clientId'
      ? t(`${P}.field.clientId`)
      : t(`${P}.field.${key}`);
  const json = draft.extra['serviceAccountJson'] ?? '';
  return (
    <SideDrawer
      open
      title={
        creating
          ? t(`${P}.newTitle`)
          : t(`${P}.editTitle`, { name: stored.name || t(`${P}.unnamed`) })
      }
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
            <Button isDisabled={busy} onPress={() => void submit()}>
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
        <Select
          label={t(`${P}.fieldProvider`)}
          value={draft.provider}
          isDisabled={!creating}
          description={creating ? undefined : t(`${P}.providerLocked`)}
          options={CLOUD_PROVIDERS.map((p) => ({ value: p, label: t(`${P}.provider.${p}`) }))}
          onChange={(p) => {
            setDraft((d) => withProvider(d, p));
          }}
        />
        <h3 className="font-semibold">{t(`${P}.sectionBase`)}</h3>
        {base.keyId && (
          <TextInput
            label={
              draft.provider === 'azure' ? t(`${P}.field.clientId`) : t(`${P}.fieldAccessKeyId`)
            }
            type="password"
            isRequired={creating}
            value={draft.accessKeyId}
            placeholder={creating ? t(`${P}.keyIdPlaceholder`) : t(`${P}.keyIdEditPlaceholder`)}
            description={
              creating ? undefined : `${t(`${P}.maskedCurrent`)}: ${stored.accessKeyId ?? '—'}`
            }
            onChange={(accessKeyId) => {
              setDraft((d) => ({ ...d, accessKeyId }));
            }}
          />
        )}
        {base.secret && (
          <TextInput
            label={
              rainyun
                ? 'API Key'
                : draft.provider === 'azure'
                  ? t(`${P}.field.clientSecret`)
                  : t(`${P}.fieldAccessKeySecret`)
            }
            type="password"
            isRequired={creating}
            value={draft.accessKeySecret}
            placeholder={creating ? t(`${P}.secretPlaceholder`) : t(`${P}.secretEditPlaceholder`)}
            description={rainyun ? t(`${P}.rainyunKeyHint`) : undefined}
            onChange={(accessKeySecret) => {
              setDraft((d) => ({ ...d, accessKeySecret }));
            }}
          />
        )}
        {fields.length > 0 && (
          <>
            <h3 className="font-semibold">{t(`${P}.sectionPlatform`)}</h3>
            {!creating && <p className="text-xs text-muted">{t(`${P}.extraEditHint`)}</p>}
            {fields.map((f) =>
              f.multiline ? (
                <Field
                  key={f.key}
                  label={fieldLabel(f.key)}
                  description={
                    f.key === 'serviceAccountJson'
                      ? json.trim() === ''
                        ? t(`${P}.ph.jsonHint`)
                        : parsesAsJson(json)
                          ? t(`${P}.jsonValid`)
                          : t(`${P}.jsonInvalid`)
                      : undefined
                  }
                >
                  {(id, describedBy) => (
                    <textarea
                      id={id}
                      aria-describedby={describedBy}
                      rows={4}
                      className="w-full rounded-lg border border-border bg-surface p-2 font-mono text-xs"
                      placeholder={t(`${P}.ph.${f.key}`)}
                      value={draft.extra[f.key] ?? ''}
                      onChange={(e) => {
                        const value = e.target.value;
                        setDraft((d) => ({ ...d, extra: { ...d.extra, [f.key]: value } }));
                      }}
                    />
                  )}
                </Field>
              ) : (
                <TextInput
                  key={f.key}
                  label={fieldLabel(f.key)}
                  isRequired={creating && f.required}
                  value={draft.extra[f.key] ?? ''}
                  placeholder={t(`${P}.ph.${f.key}`)}
                  description={f.key === 'domainId' ? t(`${P}.domainIdHint`) : undefined}
                  onChange={(value) => {
                    setDraft((d) => ({ ...d, extra: { ...d.extra, [f.key]: value } }));
                  }}
                />
              ),
            )}
          </>
        )}
        {!creating && <p className="text-xs text-muted">{t(`${P}.rotateHint`)}</p>}
      </div>
    </SideDrawer>
  );
}

function VerifyDialog({
  credential,
  providerLabel,
  verify,
  onClose,
}: {
  credential: CloudCredential;
  providerLabel: string;
  verify: () => Promise<{ valid: boolean; message: string }>;
  onClose: () => void;
}): ReactElement {
  const { t } = usePageContext();
  const [result, setResult] = useState<{ valid: boolean; message: string } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  return (
    <FormDialog
      isOpen
      title={t(`${P}.verifyTitle`)}
      submitText={result ? t(`${P}.verifyAgain`) : t(`${P}.verifyRun`)}
      cancelText={t(`${P}.close`)}
      busy={busy}
      error={error}
      onCancel={onClose}
      onSubmit={() =>
        void (async () => {
          setBusy(true);
          setError(null);
          try {
            setResult(await verify());
          } catch (e) {
            setError(errorMessage(e));
          } finally {
            setBusy(false);
          }
        })()
      }
    >
      <p className="text-sm">
        {t(`${P}.verifyDesc`, { provider: providerLabel, name: credential.name })}
      </p>
      {result && (
        <p
          role="status"
          className={`mt-2 rounded-lg p-2 text-sm ${result.valid ? 'bg-success-soft text-success' : 'bg-danger-soft text-danger'}`}
        >
          {result.message}
        </p>
      )}
    </FormDialog>
  );
}

export function CloudCredentialsPage(): ReactElement {
  return (
    <RequireEnterprise prefix={P}>
      <Credentials />
    </RequireEnterprise>
  );
}
