import { Button, Chip, Spinner } from '@heroui/react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { Check, Copy, Plus, X } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import {
  integrationWrites,
  integrationsQuery,
  type IntegrationSetting,
} from '@/api/enterpriseAdmin/integrations';
import { errorMessage } from '@/api/errors';
import { copyText } from '@/components/clipboard';
import { useConfirm } from '@/components/confirm';
import { TextInput } from '@/components/Field';
import { FormDialog } from '@/components/FormDialog';
import { formatDateTime } from '@/components/format';
import { NoticeBar } from '@/components/NoticeBar';
import { useNotice } from '@/components/notice';
import { SectionCard } from '@/components/SectionCard';
import { SideDrawer } from '@/components/SideDrawer';
import { StatTile } from '@/components/StatTile';
import { AdminPageHeader } from '../common';
import { useEnterpriseAdminApi, usePageContext } from '../context';
import {
  DEVELOPER_CONSOLES,
  IM_PROVIDERS,
  PROVIDER_FIELDS,
  eventAddress,
  integrationBody,
  integrationDraftOf,
  integrationStatus,
  integrationTiles,
  type ImProvider,
  type IntegrationDraft,
} from './rules';

const P = 'integrations';
const STATUS_TONE = {
  configured: 'success',
  fallback: 'warning',
  unconfigured: 'default',
} as const;

export function IntegrationsPage(): ReactElement {
  const api = useEnterpriseAdminApi();
  const client = useQueryClient();
  const { t } = usePageContext();
  const notice = useNotice();
  const confirm = useConfirm();
  const query = useQuery(integrationsQuery(api));
  const settings = query.data ?? [];
  const writes = integrationWrites(api, client);
  const [configuring, setConfiguring] = useState<ImProvider | null>(null);
  const [testingProvider, setTesting] = useState<ImProvider | null>(null);
  const [result, setResult] = useState<{ provider: ImProvider; ok: boolean; text: string } | null>(
    null,
  );
  const [copied, setCopied] = useState<string | null>(null);
  const tiles = integrationTiles(settings);
  const settingOf = (p: ImProvider): IntegrationSetting | undefined =>
    settings.find((s) => s.provider === p);

  const test = async (p: ImProvider): Promise<void> => {
    setTesting(p);
    try {
      const r = await writes.test(p);
      setResult({
        provider: p,
        ok: r.ok,
        text: r.ok
          ? `${t(`${P}.testOk`)} ${eventAddress(api.baseUrl, p)}`
          : (r.error ?? t(`${P}.testFailed`)),
      });
    } catch (e) {
      setResult({ provider: p, ok: false, text: errorMessage(e) });
    } finally {
      setTesting(null);
    }
  };
  const remove = async (p: ImProvider): Promise<void> => {
    const ok = await confirm({
      title: t(`${P}.removeTitle`),
      body: t(`${P}.removeConfirm`),
      confirmText: t(`${P}.remove`),
      tone: 'danger',
    });
    if (ok === false) return;
    try {
      await writes.remove(p);
    } catch (e) {
      // Shown, not ignored: the provider stays configured.
      notice.fail(e);
    }
  };

  return (
    <div className="flex flex-col gap-4">
      <AdminPageHeader
        prefix={P}
        onRefresh={() => void query.refetch()}
        refreshing={query.isFetching}
      />
      <NoticeBar notice={notice} />
      <div className="grid grid-cols-1 gap-3 sm:grid-cols-3">
        <StatTile
          label={t(`${P}.statConfigured`)}
          value={`${String(tiles.configured)}/3`}
          tone="success"
        />
        <StatTile
          label={t(`${P}.statFallback`)}
          value={tiles.fallback}
          hint={t(`${P}.statFallbackHint`)}
        />
        <StatTile
          label={t(`${P}.statLastTested`)}
          value={tiles.lastTestedAt ? formatDateTime(tiles.lastTestedAt) : '—'}
        />
      </div>
      <div className="grid grid-cols-1 gap-3 lg:grid-cols-3">
        {IM_PROVIDERS.map((p) => {
          const s = settingOf(p);
          const status = integrationStatus(s);
          const identity = s?.appId ?? s?.corpId ?? null;
          const address = eventAddress(api.baseUrl, p);
          return (
            <SectionCard
              key={p}
              title={t(`${P}.provider.${p}`)}
              actions={
                <Chip size="sm" color={STATUS_TONE[status]}>
                  {t(`${P}.status.${status}`)}
                </Chip>
              }
            >
              <p className="text-xs text-muted">{t(`${P}.providerHint.${p}`)}</p>
              <dl className="my-2 flex flex-col gap-1 text-sm">
                {identity && (
                  <div className="flex gap-2">
                    <dt className="text-muted">{t(`${P}.summaryIdentity`)}</dt>
                    <dd>{identity}</dd>
                  </div>
                )}
                <div className="flex gap-2">
                  <dt className="text-muted">{t(`${P}.summarySecret`)}</dt>
                  <dd>{s?.hasSecret ? '••••••••' : '—'}</dd>
                </div>
                <div className="flex gap-2">
                  <dt className="text-muted">{t(`${P}.summaryApprovalCodes`)}</dt>
                  <dd>{Object.keys(s?.approvalCodes ?? {}).length}</dd>
                </div>
              </dl>
              <div className="flex items-center gap-2">
                <code className="min-w-0 flex-1 truncate rounded bg-default px-2 py-1 text-xs">
                  {address}
                </code>
                <Button
                  size="sm"
                  variant="ghost"
                  isIconOnly
                  aria-label={t(`${P}.copyWebhook`)}
                  onPress={() =>
                    void copyText(address).then((ok) => {
                      if (!ok) return;
                      setCopied(p);
                      window.setTimeout(() => {
                        setCopied(null);
                      }, 1500);
                    })
                  }
                >
                  {copied === p ? (
                    <Check size={14} aria-hidden="true" />
                  ) : (
                    <Copy size={14} aria-hidden="true" />
                  )}
                </Button>
              </div>
              <a
                className="mt-2 inline-block text-xs text-accent underline"
                href={DEVELOPER_CONSOLES[p]}
                target="_blank"
                rel="noopener noreferrer"
              >
                {`${t(`${P}.docsLink`)} ↗`}
              </a>
              <div className="mt-3 flex flex-wrap gap-2">
                <Button
                  size="sm"
                  onPress={() => {
                    setConfiguring(p);
                  }}
                >
                  {t(`${P}.configure`)}
                </Button>
                <Button
                  size="sm"
                  variant="secondary"
                  isDisabled={status === 'unconfigured' || testingProvider !== null}
                  aria-label={
                    status === 'unconfigured'
                      ? `${t(`${P}.test`)}(${t(`${P}.testDisabledHint`)})`
                      : undefined
                  }
                  onPress={() => void test(p)}
                >
                  {testingProvider === p && <Spinner size="sm" aria-hidden="true" />}
                  {t(`${P}.test`)}
                </Button>
                {status === 'configured' && (
                  <Button size="sm" variant="danger-soft" onPress={() => void remove(p)}>
                    {t(`${P}.remove`)}
                  </Button>
                )}
              </div>
            </SectionCard>
          );
        })}
      </div>
      {configuring && (
        <ConfigureDrawer
          provider={configuring}
          setting={settingOf(configuring)}
          onClose={() => {
            setConfiguring(null);
          }}
          save={(body) => writes.save(configuring, body)}
        />
      )}
      {result && (
        <FormDialog
          isOpen
          title={t(`${P}.testResultTitle`)}
          submitText={t(`${P}.cancel`)}
          onSubmit={() => {
            setResult(null);
          }}
          onCancel={() => {
            setResult(null);
          }}
        >
          <p role="status" className={`text-sm ${result.ok ? 'text-success' : 'text-danger'}`}>
            {result.text}
          </p>
        </FormDialog>
      )}
    </div>
  );
}

function ConfigureDrawer({
  provider,
  setting,
  onClose,
  save,
}: {
  provider: ImProvider;
  setting: IntegrationSetting | undefined;
  onClose: () => void;
  save: (body: Record<string, unknown>) => Promise<void>;
}): ReactElement {
  const { t } = usePageContext();
  const [draft, setDraft] = useState<IntegrationDraft>(() => integrationDraftOf(setting));
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const submit = async (): Promise<void> => {
    setBusy(true);
    setError(null);
    try {
      await save(integrationBody(draft));
      onClose();
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  };
  const setRow = (i: number, key: 'type' | 'code', value: string): void => {
    setDraft((d) => ({
      ...d,
      codes: d.codes.map((r, j) => (j === i ? { ...r, [key]: value } : r)),
    }));
  };
  return (
    <SideDrawer
      open
      title={t(`${P}.drawerTitle`, { provider: t(`${P}.provider.${provider}`) })}
      subtitle={t(`${P}.drawerSubtitle`)}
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
              {t(`${P}.save`)}
            </Button>
          </div>
        </div>
      }
    >
      <div className="flex flex-col gap-3">
        <a
          className="text-xs text-accent underline"
          href={DEVELOPER_CONSOLES[provider]}
          target="_blank"
          rel="noopener noreferrer"
        >
          {`${t(`${P}.docsLink`)} ↗ · ${t(`${P}.providerHint.${provider}`)}`}
        </a>
        <h3 className="font-semibold">{t(`${P}.sectionCredentials`)}</h3>
        {PROVIDER_FIELDS[provider].map((f) => (
          <TextInput
            key={f.key}
            label={`${t(`${P}.${f.labelKey}`)}${f.required ? '' : t(`${P}.optionalSuffix`)}`}
            isRequired={f.required ?? false}
            type={f.secret ? 'password' : 'text'}
            value={draft[f.key]}
            placeholder={
              f.secret && setting?.hasSecret ? t(`${P}.secretKeepPlaceholder`) : undefined
            }
            onChange={(value) => {
              setDraft((d) => ({ ...d, [f.key]: value }));
            }}
          />
        ))}
        <h3 className="font-semibold">{t(`${P}.approvalCodes`)}</h3>
        <p className="text-xs text-muted">{t(`${P}.approvalCodesHint`)}</p>
        {draft.codes.length === 0 && (
          <p className="text-sm text-muted">{t(`${P}.approvalCodesEmpty`)}</p>
        )}
        {draft.codes.map((row, i) => (
          <div key={i} className="flex items-end gap-2">
            <TextInput
              label={t(`${P}.codeKeyPlaceholder`)}
              value={row.type}
              onChange={(v) => {
                setRow(i, 'type', v);
              }}
            />
            <span aria-hidden="true" className="pb-2">
              →
            </span>
            <TextInput
              label={t(`${P}.codeValuePlaceholder`)}
              value={row.code}
              onChange={(v) => {
                setRow(i, 'code', v);
              }}
            />
            <Button
              size="sm"
              variant="ghost"
              isIconOnly
              aria-label={`${t(`${P}.remove`)} ${row.type}`}
              onPress={() => {
                setDraft((d) => ({ ...d, codes: d.codes.filter((_, j) => j !== i) }));
              }}
            >
              <X size={14} aria-hidden="true" />
            </Button>
          </div>
        ))}
        <Button
          size="sm"
          variant="secondary"
          onPress={() => {
            setDraft((d) => ({ ...d, codes: [...d.codes, { type: '', code: '' }] }));
          }}
        >
          <Plus size={14} aria-hidden="true" />
          {t(`${P}.addCode`)}
        </Button>
      </div>
    </SideDrawer>
  );
}
