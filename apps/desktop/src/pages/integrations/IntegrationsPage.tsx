import { Alert, Button, Chip } from '@heroui/react';
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { Link2, PlugZap, ShoppingBag, Sparkles, Store } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import { useNavigate } from 'react-router';
import type { ShopConnection } from '@/api/catalogue/integrations';
import { resolveApiBase } from '@/api/client';
import { errorMessage } from '@/api/errors';
import {
  addIntegrationMutation,
  deleteIntegrationMutation,
  listIntegrationsQuery,
  setIntegrationStatusMutation,
  startAppInstallMutation,
} from '@/api/queries/integrations';
import { useConfirm } from '@/components/confirm';
import { CopySnippet } from '@/components/CopySnippet';
import { DataTable } from '@/components/DataTable';
import type { DataColumn, RowAction } from '@/components/DataTable';
import { TextInput } from '@/components/Field';
import { formatDateTime } from '@/components/format';
import { useNotice } from '@/components/notice';
import { NoticeBar } from '@/components/NoticeBar';
import { PageFrame } from '@/components/PageFrame';
import { SectionCard } from '@/components/SectionCard';
import { StatePanel } from '@/components/StatePanel';
import { StatTile } from '@/components/StatTile';
import { StatusChip } from '@/components/StatusChip';
import { AllowlistCard } from './AllowlistCard';
import { EmbedWizard } from './EmbedWizard';
import { safeInstallUrl } from './installUrl';
import {
  SHOP_PLATFORMS,
  connectionStats,
  connectionStatus,
  isPlaceholder,
  platformInfo,
  platformLabel,
  type ShopPlatform,
} from './platforms';

const COLUMNS: readonly DataColumn<ShopConnection>[] = [
  {
    key: 'platform',
    label: '平台',
    render: (c) => (
      <Chip size="sm" variant="secondary">
        <ShoppingBag size={12} aria-hidden="true" /> {platformLabel(c.platform)}
      </Chip>
    ),
  },
  { key: 'shopDomain', label: '店铺域名', render: (c) => <CopySnippet value={c.shopDomain} /> },
  {
    key: 'status',
    label: '状态',
    render: (c) => (
      <span className="inline-flex flex-wrap gap-1">
        <StatusChip status={connectionStatus(c.status)} />
        {isPlaceholder(c) && (
          <span title="占位连接:尚未接通真实 OAuth / 凭证,仅为元数据标记">
            <Chip size="sm" color="warning">
              占位
            </Chip>
          </span>
        )}
      </span>
    ),
  },
  {
    key: 'lastCheckedAt',
    label: '上次探活',
    render: (c) => (c.lastCheckedAt === undefined ? '从未' : formatDateTime(c.lastCheckedAt)),
  },
];

export function IntegrationsPage(): ReactElement {
  const client = useQueryClient();
  const navigate = useNavigate();
  const confirm = useConfirm();
  const notice = useNotice();
  const list = useQuery(listIntegrationsQuery());
  const [platform, setPlatform] = useState<ShopPlatform>('shopify');
  const [domain, setDomain] = useState('');
  const installing = useMutation(startAppInstallMutation());
  const adding = useMutation(addIntegrationMutation(client));
  const setting = useMutation(setIntegrationStatusMutation(client));
  const deleting = useMutation(deleteIntegrationMutation(client));
  const busy = installing.isPending || adding.isPending;
  const info = platformInfo(platform) ?? SHOP_PLATFORMS[0];

  if (list.isPending) return <StatePanel state="loading" loadingLabel="加载集成…" />;

  const connections = list.data ?? [];
  const stats = connectionStats(connections);
  const shop = domain.trim();

  const install = (): void => {
    notice.clear();
    installing.mutate(
      { platform, shop },
      {
        onSuccess: ({ url }) => {
          const target = safeInstallUrl(url, resolveApiBase());
          if (target === null) {
            notice.fail(new Error('授权地址不是可信的 https 地址,未打开'));
            return;
          }
          window.open(target, '_blank', 'noopener,noreferrer');
          notice.succeed('已打开授权页;完成安装后回到此页刷新即见「已连接」');
        },
        onError: notice.fail,
      },
    );
  };

  const registerShop = (): void => {
    notice.clear();
    adding.mutate(
      { platform, shopDomain: shop },
      {
        onSuccess: () => {
          setDomain('');
          notice.succeed('连接已添加(默认未连接)');
        },
        onError: notice.fail,
      },
    );
  };

  const actions: readonly RowAction<ShopConnection>[] = [
    {
      key: 'connect',
      label: '标记为已连接(占位)',
      isDisabled: (c) => c.status === 'connected',
      onAction: (c) => {
        notice.clear();
        setting.mutate(
          { id: c.id, status: 'connected' },
          {
            onSuccess: () => {
              notice.succeed('已标记为已连接(占位,真实 OAuth 待凭证)');
            },
            onError: notice.fail,
          },
        );
      },
    },
    {
      key: 'disconnect',
      label: '标记为未连接',
      isDisabled: (c) => c.status !== 'connected',
      onAction: (c) => {
        notice.clear();
        setting.mutate(
          { id: c.id, status: 'disconnected' },
          {
            onSuccess: () => {
              notice.succeed('已标记为未连接');
            },
            onError: notice.fail,
          },
        );
      },
    },
    {
      key: 'delete',
      label: '删除',
      tone: 'danger',
      onAction: (c) =>
        void (async () => {
          const answer = await confirm({
            title: '删除集成连接?',
            body: `${platformLabel(c.platform)} · ${c.shopDomain} 删除后将断开 round-trip 复购码联动与画像回流,且不可恢复。`,
            tone: 'danger',
            confirmText: '删除',
          });
          if (answer === false) return;
          notice.clear();
          deleting.mutate(c.id, {
            onSuccess: () => {
              notice.succeed('连接已删除');
            },
            onError: notice.fail,
          });
        })(),
    },
  ];

  return (
    <PageFrame
      title="集成生态"
      description="配置独立站/商店连接(Shopify/Shoplazza/Woo)+ 连接健康。真实 OAuth 安装/探活待凭证(§3-E)。L 域 M13。"
      actions={
        <Button variant="secondary" onPress={() => void navigate('/round-trip')}>
          复购折扣码
        </Button>
      }
    >
      <NoticeBar notice={notice} />
      {connections.some((c) => !c.credentialRef) && (
        <Alert status="warning">
          <Alert.Indicator />
          <Alert.Content>
            <Alert.Title>部分连接为「仅登记」,未走 App 授权</Alert.Title>
            <Alert.Description>
              Shopify/Shoplazza 推荐「一键安装 App」走
              OAuth(回调后自动连接)。手动「仅登记」的连接需在凭证管理配置密钥后才实连与探活。
            </Alert.Description>
          </Alert.Content>
          <Button size="sm" variant="secondary" onPress={() => void navigate('/credentials')}>
            去配置凭证
          </Button>
        </Alert>
      )}

      <div className="grid gap-4 lg:grid-cols-[22rem_1fr]">
        <SectionCard title="新增连接" accent icon={<PlugZap size={18} />}>
          <div className="flex flex-col gap-3">
            <div role="group" aria-label="选择平台" className="flex flex-col gap-1">
              <span className="text-sm font-medium" aria-hidden="true">
                选择平台
              </span>
              <div className="flex flex-wrap gap-1.5">
                {SHOP_PLATFORMS.map((p) => (
                  <button
                    key={p.key}
                    type="button"
                    aria-pressed={p.key === platform}
                    className={`rounded-lg border px-3 py-1 text-sm ${
                      p.key === platform ? 'border-accent bg-accent-soft' : 'border-border'
                    }`}
                    onClick={() => {
                      setPlatform(p.key);
                    }}
                  >
                    {p.label}
                  </button>
                ))}
              </div>
            </div>
            <TextInput
              label="店铺域名"
              placeholder={info?.placeholder}
              value={domain}
              onChange={setDomain}
            />
            {info?.app ? (
              <>
                <Button
                  variant="primary"
                  isDisabled={busy || shop === ''}
                  isPending={installing.isPending}
                  onPress={install}
                >
                  <Sparkles size={14} aria-hidden="true" /> 一键安装 App(OAuth 授权)
                </Button>
                <Button
                  size="sm"
                  variant="tertiary"
                  isDisabled={busy || shop === ''}
                  isPending={adding.isPending}
                  onPress={registerShop}
                >
                  仅登记(手动配凭证)
                </Button>
                <p className="text-xs text-muted">
                  推荐「一键安装」:跳转 {platform}{' '}
                  授权页,回调后店铺自动连接并注入体验块;无需手填密钥。
                </p>
              </>
            ) : (
              <>
                <Button
                  variant="primary"
                  isDisabled={busy || shop === ''}
                  isPending={adding.isPending}
                  onPress={registerShop}
                >
                  添加连接
                </Button>
                <p className="text-xs text-muted">
                  该平台走凭证配置(Vault),添加后在凭证管理填入密钥。
                </p>
              </>
            )}
          </div>
        </SectionCard>

        <SectionCard title="已配置连接" icon={<Store size={18} />}>
          <div className="flex flex-col gap-3">
            <div className="grid grid-cols-3 gap-2">
              <StatTile label="连接数" value={stats.total} />
              <StatTile label="已连" value={stats.connected} tone="success" />
              <StatTile
                label="异常"
                value={stats.failing}
                tone={stats.failing > 0 ? 'danger' : 'default'}
              />
            </div>
            <DataTable
              label="已配置连接列表"
              columns={COLUMNS}
              rows={connections}
              rowKey={(c) => c.id}
              rowActions={actions}
              error={list.isError ? errorMessage(list.error) : null}
              onRetry={() => void list.refetch()}
              emptyTitle="暂无集成连接"
              emptyHint="左侧新增独立站/商店连接,接通后联动复购码与画像。"
            />
          </div>
        </SectionCard>
      </div>

      {stats.connected > 0 && (
        <SectionCard title="下一步:配置体验块" icon={<Link2 size={18} />}>
          <div className="flex flex-wrap items-center justify-between gap-3">
            <p className="text-sm">
              已连接 {stats.connected}{' '}
              个店铺。到体验编辑器定义验真/保修/复购块,发布后自动在店铺生效。
            </p>
            <Button variant="secondary" onPress={() => void navigate('/experiences')}>
              去体验编辑器
            </Button>
          </div>
        </SectionCard>
      )}

      <SectionCard
        title="手动嵌入(接入向导)"
        footer="独立站/第三方页面无需装 App,选档复制代码即可;越深的档越融入你的设计。"
      >
        <div className="flex flex-col gap-4">
          <EmbedWizard
            onInstallApp={() => {
              setPlatform('shopify');
            }}
          />
          <AllowlistCard />
        </div>
      </SectionCard>
    </PageFrame>
  );
}
