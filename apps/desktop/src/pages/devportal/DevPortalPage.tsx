import { Button, Chip, ProgressBar } from '@heroui/react';
import { useMutation, useQueries, useQueryClient } from '@tanstack/react-query';
import { BookOpen, KeyRound, Webhook as WebhookIcon } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import type { ApiKey, ApiKeyMode, PublishableKey, Webhook } from '@/api/catalogue/devportal';
import { apiDocsUrl } from '@/api/catalogue/devportal';
import { errorMessage } from '@/api/errors';
import {
  addWebhookMutation,
  createApiKeyMutation,
  createPublishableKeyMutation,
  deleteWebhookMutation,
  listApiKeysQuery,
  listPublishableKeysQuery,
  listWebhooksQuery,
  reloadDevportal,
  revokeApiKeyMutation,
  revokePublishableKeyMutation,
} from '@/api/queries/devportal';
import { API_KEY_SCOPES } from '@/auth/scopes';
import { ChipMultiSelect } from '@/components/ChipMultiSelect';
import { useConfirm } from '@/components/confirm';
import { CopySnippet } from '@/components/CopySnippet';
import { DataTable } from '@/components/DataTable';
import type { DataColumn, RowAction } from '@/components/DataTable';
import { TextInput } from '@/components/Field';
import { useNotice } from '@/components/notice';
import { NoticeBar } from '@/components/NoticeBar';
import { PageFrame } from '@/components/PageFrame';
import { SecretDialog } from '@/components/SecretDialog';
import { SectionCard } from '@/components/SectionCard';
import { StatusChip } from '@/components/StatusChip';
import { TagInput } from '@/components/TagInput';
import { withDraft } from '@/components/tags';
import { OriginsDrawer, QuotaDialog } from './KeyDialogs';
import { DeliveryDrawer, WebhookEditDrawer } from './WebhookDrawers';
import {
  DEFAULT_EVENTS,
  DEFAULT_SCOPES,
  ORIGIN_PLACEHOLDER,
  WEBHOOK_EVENTS,
  activeStatus,
  listSummary,
  usageView,
} from './devportal';

interface Secret {
  value: string;
  label: string;
}

const BAR_COLOUR = { danger: 'bg-danger', warning: 'bg-warning', accent: 'bg-accent' } as const;

function UsageCell({ apiKey }: { apiKey: ApiKey }): ReactElement {
  const view = usageView(apiKey);
  if (view.kind === 'sandbox') return <span className="text-xs text-muted">沙箱不计配额</span>;
  if (view.kind === 'unlimited') return <span className="text-xs text-muted">不限</span>;
  const name = `今日用量 ${String(view.used)}/${String(view.limit)}`;
  return (
    <div className="flex min-w-28 flex-col gap-0.5">
      <ProgressBar aria-label={name} value={view.percent} className="w-full" data-tone={view.tone}>
        <ProgressBar.Track>
          <ProgressBar.Fill className={BAR_COLOUR[view.tone]} />
        </ProgressBar.Track>
      </ProgressBar>
      <span className="text-xs text-muted">
        {view.used} / {view.limit}
      </span>
    </div>
  );
}

function Summary({ items }: { items: readonly string[] }): ReactElement {
  return (
    <span title={items.join(', ')} className="font-mono text-xs">
      {listSummary(items)}
    </span>
  );
}

const PK_COLUMNS: readonly DataColumn<PublishableKey>[] = [
  {
    key: 'keyMasked',
    label: '密钥(掩码)',
    render: (k) => <span className="font-mono text-xs">{k.keyMasked}</span>,
  },
  { key: 'label', label: '标签', render: (k) => k.label ?? '—' },
  { key: 'status', label: '状态', render: (k) => <StatusChip status={activeStatus(k.status)} /> },
  {
    key: 'allowedOrigins',
    label: '来源白名单',
    render: (k) =>
      k.allowedOrigins.length === 0 ? (
        <Chip size="sm" color="warning">
          开放(任意来源)
        </Chip>
      ) : (
        <span title={k.allowedOrigins.join(', ')} className="text-xs">
          {k.allowedOrigins.join(', ')}
        </span>
      ),
  },
];

const KEY_COLUMNS: readonly DataColumn<ApiKey>[] = [
  { key: 'keyPrefix', label: '前缀', render: (k) => <CopySnippet value={`${k.keyPrefix}…`} /> },
  { key: 'label', label: '标签', render: (k) => k.label ?? '—' },
  {
    key: 'status',
    label: '状态',
    render: (k) => (
      <span className="flex flex-wrap gap-1">
        <StatusChip status={activeStatus(k.status)} />
        {k.mode === 'sandbox' && (
          <Chip size="sm" color="warning" variant="soft">
            沙箱
          </Chip>
        )}
      </span>
    ),
  },
  { key: 'scopes', label: '权限范围', render: (k) => <Summary items={k.scopes} /> },
  { key: 'lastUsedAt', label: '最近使用', render: (k) => k.lastUsedAt ?? '从未' },
  { key: 'usage', label: '用量/配额', render: (k) => <UsageCell apiKey={k} /> },
];

const HOOK_COLUMNS: readonly DataColumn<Webhook>[] = [
  {
    key: 'url',
    label: '回调 URL',
    render: (w) => (
      <span title={w.url} className="font-mono text-xs break-all">
        {w.url}
      </span>
    ),
  },
  { key: 'events', label: '订阅事件', render: (w) => <Summary items={w.events} /> },
  { key: 'status', label: '状态', render: (w) => <StatusChip status={activeStatus(w.status)} /> },
];

export function DevPortalPage(): ReactElement {
  const client = useQueryClient();
  const confirm = useConfirm();
  const notice = useNotice();
  const [pks, keys, hooks] = useQueries({
    queries: [listPublishableKeysQuery(), listApiKeysQuery(), listWebhooksQuery()],
  });
  const loading = pks.isPending || keys.isPending || hooks.isPending;
  const failed = pks.error ?? keys.error ?? hooks.error;
  const loadError = failed ? errorMessage(failed) : null;
  const reloadAll = (): void => {
    void reloadDevportal(client);
  };

  const [secret, setSecret] = useState<Secret | null>(null);
  const [pkLabel, setPkLabel] = useState('');
  const [pkOrigins, setPkOrigins] = useState<string[]>([]);
  const [pkDraft, setPkDraft] = useState('');
  const [keyLabel, setKeyLabel] = useState('');
  const [scopes, setScopes] = useState<string[]>([...DEFAULT_SCOPES]);
  const [mode, setMode] = useState<ApiKeyMode>('live');
  const [hookUrl, setHookUrl] = useState('');
  const [events, setEvents] = useState<string[]>([...DEFAULT_EVENTS]);
  const [originsOf, setOriginsOf] = useState<PublishableKey | null>(null);
  const [quotaOf, setQuotaOf] = useState<ApiKey | null>(null);
  const [editing, setEditing] = useState<Webhook | null>(null);
  const [logOf, setLogOf] = useState<Webhook | null>(null);

  const creatingPk = useMutation(createPublishableKeyMutation());
  const creatingKey = useMutation(createApiKeyMutation());
  const addingHook = useMutation(addWebhookMutation());
  const revokingPk = useMutation(revokePublishableKeyMutation());
  const revokingKey = useMutation(revokeApiKeyMutation());
  const deletingHook = useMutation(deleteWebhookMutation());
  const busy = creatingPk.isPending || creatingKey.isPending || addingHook.isPending;

  // A new secret is shown the moment it is answered; the lists reload on
  // their own, so a failed reload cannot lose the only copy.
  const issuePk = (): void => {
    notice.clear();
    const origins = withDraft(pkOrigins, pkDraft);
    const label = pkLabel.trim();
    creatingPk.mutate(
      { ...(label ? { label } : {}), ...(origins.length > 0 ? { allowedOrigins: origins } : {}) },
      {
        onSuccess: (created) => {
          setSecret({ value: created.key, label: 'Publishable Key 已签发' });
          setPkLabel('');
          setPkOrigins([]);
          setPkDraft('');
          reloadAll();
        },
        onError: notice.fail,
      },
    );
  };

  const issueKey = (): void => {
    notice.clear();
    const label = keyLabel.trim();
    creatingKey.mutate(
      { scopes, mode, ...(label ? { label } : {}) },
      {
        onSuccess: (created) => {
          setSecret({
            value: created.key,
            label: mode === 'sandbox' ? '沙箱 API Key 已签发' : 'API Key 已签发',
          });
          setKeyLabel('');
          reloadAll();
        },
        onError: notice.fail,
      },
    );
  };

  const register = (): void => {
    notice.clear();
    addingHook.mutate(
      { url: hookUrl.trim(), events },
      {
        onSuccess: (added) => {
          setHookUrl('');
          notice.succeed('Webhook 已注册');
          if (typeof added.secret === 'string' && added.secret !== '')
            setSecret({ value: added.secret, label: 'Webhook 签名密钥' });
          reloadAll();
        },
        onError: notice.fail,
      },
    );
  };

  /** Runs an action after its confirmation, reloads, then reports. */
  const act = async (
    ask: { title: string; body: string; confirmText: string },
    run: () => Promise<unknown>,
    done: string,
  ): Promise<void> => {
    const answer = await confirm({ ...ask, tone: 'danger' });
    if (answer === false) return;
    notice.clear();
    try {
      await run();
    } catch (e) {
      notice.fail(e);
      return;
    }
    await reloadDevportal(client);
    notice.succeed(done);
  };

  const saved = (close: () => void) => (text: string) => {
    close();
    reloadAll();
    notice.succeed(text);
  };

  const pkActions: readonly RowAction<PublishableKey>[] = [
    { key: 'origins', label: '编辑来源', onAction: setOriginsOf },
    {
      key: 'revoke',
      label: '吊销',
      tone: 'danger',
      onAction: (k) =>
        void act(
          {
            title: '吊销 publishable key?',
            body: `${k.keyMasked} 吊销后消费者侧站点将无法再用它采集数据,且不可恢复。`,
            confirmText: '吊销',
          },
          () => revokingPk.mutateAsync(k.id),
          'publishable key 已吊销',
        ),
    },
  ];
  const keyActions: readonly RowAction<ApiKey>[] = [
    { key: 'quota', label: '设配额', onAction: setQuotaOf },
    {
      key: 'revoke',
      label: '吊销',
      tone: 'danger',
      onAction: (k) =>
        void act(
          {
            title: '吊销 API Key?',
            body: `${k.keyPrefix}… 吊销后用它发起的 S2S 调用会立即失败,且不可恢复。`,
            confirmText: '吊销',
          },
          () => revokingKey.mutateAsync(k.id),
          'API Key 已吊销',
        ),
    },
  ];
  const hookActions: readonly RowAction<Webhook>[] = [
    { key: 'edit', label: '编辑', onAction: setEditing },
    { key: 'log', label: '投递记录', onAction: setLogOf },
    {
      key: 'delete',
      label: '删除',
      tone: 'danger',
      onAction: (w) =>
        void act(
          {
            title: '删除 Webhook?',
            body: `${w.url} 删除后将停止接收所有订阅事件,且不可恢复。`,
            confirmText: '删除',
          },
          () => deletingHook.mutateAsync(w.id),
          'Webhook 已删除',
        ),
    },
  ];

  const table = { loading, error: loadError, onRetry: reloadAll };

  return (
    <PageFrame
      title="开放平台 / 插件"
      description="publishable key(消费者侧 ingest)· API Key(S2S)· Webhook 订阅+投递重投 · 开放 API 文档门户(N9)。密钥明文只显一次。"
    >
      <div>
        <a
          href={apiDocsUrl()}
          target="_blank"
          rel="noopener noreferrer"
          className="button button--secondary button--sm inline-flex items-center gap-1"
        >
          <BookOpen size={14} aria-hidden="true" /> 打开开放 API 文档门户(OpenAPI)
        </a>
      </div>
      <NoticeBar notice={notice} />

      <SectionCard title="Publishable Keys(消费者侧)" icon={<KeyRound size={18} />}>
        <div className="flex flex-col gap-3">
          <div className="grid gap-3 md:grid-cols-[1fr_2fr_auto] md:items-end">
            <TextInput label="pk 标签" value={pkLabel} onChange={setPkLabel} />
            <div className="flex flex-col gap-1">
              <span className="text-sm font-medium" aria-hidden="true">
                允许来源 origins(留空=开放)
              </span>
              <TagInput
                label="允许来源 origins(留空=开放)"
                value={pkOrigins}
                onChange={setPkOrigins}
                text={pkDraft}
                onTextChange={setPkDraft}
                placeholder={ORIGIN_PLACEHOLDER}
              />
            </div>
            <Button
              variant="primary"
              isDisabled={busy}
              isPending={creatingPk.isPending}
              onPress={issuePk}
            >
              签发 pk
            </Button>
          </div>
          <DataTable
            label="publishable key 列表"
            columns={PK_COLUMNS}
            rows={pks.data ?? []}
            rowKey={(k) => k.id}
            rowActions={pkActions}
            emptyTitle="暂无 publishable key"
            emptyHint="签发 pk 给消费者侧站点采集小票/表单/会员。"
            {...table}
          />
        </div>
      </SectionCard>

      <SectionCard title="API Keys(S2S)" icon={<KeyRound size={18} />}>
        <div className="flex flex-col gap-3">
          <TextInput label="标签" value={keyLabel} onChange={setKeyLabel} />
          <ChipMultiSelect
            label="权限范围 scopes"
            options={API_KEY_SCOPES}
            value={scopes}
            onChange={setScopes}
          />
          <div className="flex flex-wrap items-center gap-3">
            <div
              role="tablist"
              aria-label="key 模式"
              className="flex gap-1 rounded-lg border border-border p-0.5"
            >
              {(
                [
                  ['live', '正式 live'],
                  ['sandbox', '沙箱 sandbox'],
                ] as const
              ).map(([value, text]) => (
                <button
                  key={value}
                  type="button"
                  role="tab"
                  aria-selected={mode === value}
                  className={`rounded-md px-3 py-1 text-sm ${mode === value ? 'bg-accent text-accent-foreground' : ''}`}
                  onClick={() => {
                    setMode(value);
                  }}
                >
                  {text}
                </button>
              ))}
            </div>
            <Button
              variant="primary"
              isDisabled={busy || scopes.length === 0}
              isPending={creatingKey.isPending}
              onPress={issueKey}
            >
              签发
            </Button>
          </div>
          {mode === 'sandbox' && (
            <p className="text-sm text-warning">
              沙箱 key:返回合成数据、写操作 no-op、不计配额,供集成联调。
            </p>
          )}
          <DataTable
            label="API Key 列表"
            columns={KEY_COLUMNS}
            rows={keys.data ?? []}
            rowKey={(k) => k.id}
            rowActions={keyActions}
            emptyTitle="暂无 API Key"
            emptyHint="签发服务端到服务端(S2S)调用密钥。"
            {...table}
          />
        </div>
      </SectionCard>

      <SectionCard title="Webhooks" icon={<WebhookIcon size={18} />}>
        <div className="flex flex-col gap-3">
          <TextInput label="回调 URL" value={hookUrl} onChange={setHookUrl} type="url" />
          <ChipMultiSelect
            label="订阅事件"
            options={WEBHOOK_EVENTS}
            value={events}
            onChange={setEvents}
          />
          <div>
            <Button
              variant="primary"
              isDisabled={busy || hookUrl.trim() === '' || events.length === 0}
              isPending={addingHook.isPending}
              onPress={register}
            >
              注册
            </Button>
          </div>
          <DataTable
            label="Webhook 列表"
            columns={HOOK_COLUMNS}
            rows={hooks.data ?? []}
            rowKey={(w) => w.id}
            rowActions={hookActions}
            emptyTitle="暂无 Webhook"
            emptyHint="注册回调 URL 订阅扫码/激活等事件。"
            {...table}
          />
        </div>
      </SectionCard>

      <OriginsDrawer
        pk={originsOf}
        onClose={() => {
          setOriginsOf(null);
        }}
        onSaved={saved(() => {
          setOriginsOf(null);
        })}
      />
      <QuotaDialog
        apiKey={quotaOf}
        onClose={() => {
          setQuotaOf(null);
        }}
        onSaved={saved(() => {
          setQuotaOf(null);
        })}
      />
      <WebhookEditDrawer
        webhook={editing}
        onClose={() => {
          setEditing(null);
        }}
        onSaved={saved(() => {
          setEditing(null);
        })}
      />
      <DeliveryDrawer
        webhook={logOf}
        notify={notice}
        onClose={() => {
          setLogOf(null);
        }}
      />
      <SecretDialog
        secret={secret?.value ?? null}
        label={secret?.label}
        onClose={() => {
          setSecret(null);
        }}
      />
    </PageFrame>
  );
}
