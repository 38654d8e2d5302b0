import { Button, Chip } from '@heroui/react';
import { ShieldCheck } from 'lucide-react';
import type { ReactElement, ReactNode } from 'react';
import { Select, TextInput } from '@/components/Field';
import { SectionCard } from '@/components/SectionCard';
import { StatePanel } from '@/components/StatePanel';
import { ToggleSwitch } from '@/components/ToggleSwitch';
import { ListInput } from './ListInput';
import {
  BROWSER_SUGGESTIONS,
  GEO_MATCH_LEVELS,
  asnEntries,
  checkCloakUrl,
  maxVisitsOf,
  withStrategy,
} from './gate';
import type { GeoMatchLevel, Policy, Strategies } from './gate';

export interface PolicyCardProps {
  policy: Policy | null;
  onChange: (policy: Policy) => void;
  rulesetId: string | undefined;
  onTemplate: (name: 'strict' | 'relaxed') => void;
  templating: boolean;
  onSave: () => void;
  saving: boolean;
  canConfigure: boolean;
  /** The redirect allowlist's domains; null while unknown. */
  allowedDomains: readonly string[] | null;
}

const DENY_OPTIONS = [
  { value: 'block', label: '显示拦截页(403)' },
  { value: 'cloak', label: '斗篷跳转到安全页(推荐防封)' },
];

function Group({
  title,
  description,
  on,
  onToggle,
  children,
}: {
  title: string;
  description: string;
  on: boolean;
  onToggle: (on: boolean) => void;
  children: ReactNode;
}): ReactElement {
  return (
    <div className="flex flex-col gap-3 rounded-lg border border-border p-3">
      <div className="flex flex-col gap-1">
        <ToggleSwitch label={title} isSelected={on} onChange={onToggle} ariaLabel={title} />
        <p className="text-xs text-muted">{description}</p>
      </div>
      {on && <div className="flex flex-col gap-3 pl-2">{children}</div>}
    </div>
  );
}

export function PolicyCard(props: PolicyCardProps): ReactElement {
  const { policy, onChange } = props;
  const templates = (
    <div className="flex items-center gap-2">
      <span className="text-xs text-muted">套用模板:</span>
      {(
        [
          ['strict', '严格'],
          ['relaxed', '宽松'],
        ] as const
      ).map(([name, label]) => (
        <Button
          key={name}
          size="sm"
          variant="tertiary"
          isDisabled={!policy || props.templating}
          onPress={() => {
            props.onTemplate(name);
          }}
        >
          {label}
        </Button>
      ))}
    </div>
  );
  if (!policy)
    return (
      <SectionCard title="门禁策略" icon={<ShieldCheck size={18} />} actions={templates}>
        <StatePanel state="loading" message="加载策略中…" />
      </SectionCard>
    );
  const s = policy.strategies;
  const set = <K extends keyof Strategies>(key: K, change: Partial<Strategies[K]>): void => {
    onChange(withStrategy(policy, key, change));
  };
  const cloak = policy.denyAction.mode === 'cloak';
  const urlCheck = cloak ? checkCloakUrl(policy.denyAction.cloakUrl, props.allowedDomains) : null;
  return (
    <SectionCard title="门禁策略" icon={<ShieldCheck size={18} />} actions={templates}>
      <div className="flex flex-col gap-4">
        <div className="flex flex-col gap-1">
          <div className="flex items-center gap-3">
            <ToggleSwitch
              label="总开关"
              ariaLabel="启用门禁"
              isSelected={policy.enabled}
              onChange={(enabled) => {
                onChange({ ...policy, enabled });
              }}
            />
            <Chip size="sm" color={policy.enabled ? 'success' : 'default'}>
              {policy.enabled ? '已启用' : '已关闭'}
            </Chip>
          </div>
          <p className="text-xs text-muted">关闭 = 调试放行(所有访客直通,不建议在生产长期关闭)。</p>
        </div>

        <div className="flex flex-col gap-2">
          <p className="text-sm font-semibold">被拒后去向</p>
          <p className="text-xs text-muted">
            坏流量(FBA库房/AWS/可疑)被拦后看到什么。跳转目标须在该码的重定向白名单内。
          </p>
          <Select
            label="被拒去向"
            value={policy.denyAction.mode}
            options={DENY_OPTIONS}
            onChange={(mode) => {
              onChange({
                ...policy,
                denyAction: { ...policy.denyAction, mode: mode === 'cloak' ? 'cloak' : 'block' },
              });
            }}
          />
          {cloak && (
            <TextInput
              label="跳转目标 URL"
              type="url"
              value={policy.denyAction.cloakUrl}
              placeholder="https://www.amazon.com/dp/B0EXAMPLE"
              error={urlCheck?.error}
              description={
                urlCheck?.warning ? (
                  <span className="text-warning-soft-foreground">{urlCheck.warning}</span>
                ) : undefined
              }
              onChange={(cloakUrl) => {
                onChange({ ...policy, denyAction: { ...policy.denyAction, cloakUrl } });
              }}
            />
          )}
        </div>

        <Group
          title="可疑 IP"
          description="命中黑名单(数据中心/VPN/代理)即拒;边缘 WASM 判定。"
          on={s.ipValidation.enabled}
          onToggle={(enabled) => {
            set('ipValidation', { enabled });
          }}
        >
          <ToggleSwitch
            label="拦截可疑 IP(黑名单区间)"
            isSelected={s.ipValidation.blockSuspiciousIps}
            onChange={(blockSuspiciousIps) => {
              set('ipValidation', { blockSuspiciousIps });
            }}
          />
          <ToggleSwitch
            ariaLabel="拦截数据中心/云厂商(含 Amazon FBA / AWS · 按 ASN,补黑名单漏网)"
            label={
              <>
                拦截数据中心/云厂商(含 <strong>Amazon FBA / AWS</strong> · 按 ASN,补黑名单漏网)
              </>
            }
            isSelected={s.ipValidation.blockHosting}
            onChange={(blockHosting) => {
              set('ipValidation', { blockHosting });
            }}
          />
          <ListInput<number>
            label="自定义 ASN 黑名单"
            hint="按网络归属号拦(如 16509=AWS);数字"
            placeholder="16509"
            value={s.ipValidation.blockedAsns}
            parse={asnEntries}
            onChange={(blockedAsns) => {
              set('ipValidation', { blockedAsns });
            }}
          />
          <ListInput<string>
            label="按组织名拦"
            hint="网络归属组织名含关键词即拒(如 AMAZON)"
            placeholder="AMAZON"
            value={s.ipValidation.blockedAsOrgs}
            onChange={(blockedAsOrgs) => {
              set('ipValidation', { blockedAsOrgs });
            }}
          />
          <ListInput<string>
            label="额外黑名单 CIDR"
            hint="in 即拒"
            placeholder="10.0.0.0/8"
            value={s.ipValidation.blockedIpRanges}
            onChange={(blockedIpRanges) => {
              set('ipValidation', { blockedIpRanges });
            }}
          />
          <ListInput<string>
            label="白名单 CIDR"
            hint="非空则不在其中即拒"
            placeholder="203.0.113.0/24"
            value={s.ipValidation.allowedIpRanges}
            onChange={(allowedIpRanges) => {
              set('ipValidation', { allowedIpRanges });
            }}
          />
        </Group>

        <Group
          title="设备"
          description="设备类型 / 中文内置浏览器 / 浏览器家族黑白名单。"
          on={s.deviceValidation.enabled}
          onToggle={(enabled) => {
            set('deviceValidation', { enabled });
          }}
        >
          <ToggleSwitch
            label="允许移动"
            isSelected={s.deviceValidation.allowMobile}
            onChange={(allowMobile) => {
              set('deviceValidation', { allowMobile });
            }}
          />
          <ToggleSwitch
            label="允许桌面"
            isSelected={s.deviceValidation.allowDesktop}
            onChange={(allowDesktop) => {
              set('deviceValidation', { allowDesktop });
            }}
          />
          <ToggleSwitch
            label="拦截中文浏览器"
            isSelected={s.deviceValidation.blockChineseBrowser}
            onChange={(blockChineseBrowser) => {
              set('deviceValidation', { blockChineseBrowser });
            }}
          />
          <ListInput<string>
            label="浏览器黑名单"
            placeholder="wechat"
            suggestions={BROWSER_SUGGESTIONS}
            value={s.deviceValidation.blockedBrowsers}
            onChange={(blockedBrowsers) => {
              set('deviceValidation', { blockedBrowsers });
            }}
          />
          <ListInput<string>
            label="浏览器白名单"
            hint="非空则不在其中即拒"
            placeholder="chrome"
            suggestions={BROWSER_SUGGESTIONS}
            value={s.deviceValidation.allowedBrowsers}
            onChange={(allowedBrowsers) => {
              set('deviceValidation', { allowedBrowsers });
            }}
          />
        </Group>

        <Group
          title="地域"
          description="时区不匹配(疑似 VPN)+ 国家黑白名单。"
          on={s.geoValidation.enabled}
          onToggle={(enabled) => {
            set('geoValidation', { enabled });
          }}
        >
          <ToggleSwitch
            label="时区匹配(反 VPN)"
            isSelected={s.geoValidation.checkTimezone}
            onChange={(checkTimezone) => {
              set('geoValidation', { checkTimezone });
            }}
          />
          <ToggleSwitch
            label="国家门禁"
            isSelected={s.geoValidation.checkCountry}
            onChange={(checkCountry) => {
              set('geoValidation', { checkCountry });
            }}
          />
          {s.geoValidation.checkCountry && (
            <>
              <ListInput<string>
                label="允许国家"
                hint="非空则不在其中即拒;ISO 码"
                placeholder="US"
                value={s.geoValidation.allowedCountries}
                onChange={(allowedCountries) => {
                  set('geoValidation', { allowedCountries });
                }}
              />
              <ListInput<string>
                label="禁止国家"
                placeholder="CN"
                value={s.geoValidation.blockedCountries}
                onChange={(blockedCountries) => {
                  set('geoValidation', { blockedCountries });
                }}
              />
            </>
          )}
        </Group>

        <Group
          title="访问次数"
          description="同码超限即拒(边缘权威计数 / cookie 软计数)。"
          on={s.visitLimits.enabled}
          onToggle={(enabled) => {
            set('visitLimits', { enabled });
          }}
        >
          <TextInput
            label="最多访问次数"
            type="number"
            min={1}
            value={String(s.visitLimits.maxVisits)}
            onChange={(v) => {
              set('visitLimits', { maxVisits: maxVisitsOf(v) });
            }}
          />
        </Group>

        <Group
          title="订单(兑换时校验)"
          description="需有效订单 / 已兑换 / 已退款 / 收货地与访问地匹配。扫码时无订单,此组在「兑换/提交」时生效(控制面)。"
          on={s.orderValidation.enabled}
          onToggle={(enabled) => {
            set('orderValidation', { enabled });
          }}
        >
          <ToggleSwitch
            label="拒已兑换"
            isSelected={s.orderValidation.checkRedeemed}
            onChange={(checkRedeemed) => {
              set('orderValidation', { checkRedeemed });
            }}
          />
          <ToggleSwitch
            label="拒已退款"
            isSelected={s.orderValidation.checkRefunded}
            onChange={(checkRefunded) => {
              set('orderValidation', { checkRefunded });
            }}
          />
          <Select
            label="收货地 ↔ 访问地匹配级别"
            value={s.orderValidation.geoMatchLevel}
            options={GEO_MATCH_LEVELS}
            onChange={(geoMatchLevel) => {
              set('orderValidation', { geoMatchLevel: geoMatchLevel as GeoMatchLevel });
            }}
          />
        </Group>

        <div className="flex flex-col gap-2">
          <div>
            <Button
              variant="primary"
              isPending={props.saving}
              isDisabled={!props.canConfigure || Boolean(urlCheck?.error)}
              onPress={props.onSave}
            >
              保存并发布门禁
            </Button>
          </div>
          {props.rulesetId !== undefined && (
            <p className="text-xs text-muted">
              门禁规则集:<span className="font-mono">{props.rulesetId}</span> · 挂到码后即用此策略。
            </p>
          )}
        </div>
      </div>
    </SectionCard>
  );
}
