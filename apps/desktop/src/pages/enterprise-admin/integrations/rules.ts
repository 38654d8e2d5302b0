// The integrations page's rules: the three messaging platforms and their
// credential fields, a setting's status, the event address, the tiles and
// what a save sends.

export const IM_PROVIDERS = ['feishu', 'dingtalk', 'wecom'] as const;
export type ImProvider = (typeof IM_PROVIDERS)[number];

export interface CredentialField {
  key: 'appId' | 'corpId' | 'agentId' | 'secret' | 'webhookToken' | 'webhookAesKey';
  labelKey: string;
  required?: boolean;
  secret?: boolean;
}

export const PROVIDER_FIELDS: Readonly<Record<ImProvider, readonly CredentialField[]>> = {
  feishu: [
    { key: 'appId', labelKey: 'fieldAppId', required: true },
    { key: 'secret', labelKey: 'fieldAppSecret', secret: true },
    { key: 'webhookToken', labelKey: 'fieldVerifyToken' },
    { key: 'webhookAesKey', labelKey: 'fieldEncryptKey' },
  ],
  dingtalk: [
    { key: 'appId', labelKey: 'fieldAppKey', required: true },
    { key: 'secret', labelKey: 'fieldAppSecret', secret: true },
    { key: 'corpId', labelKey: 'fieldCorpId', required: true },
    { key: 'webhookToken', labelKey: 'fieldWebhookToken' },
    { key: 'webhookAesKey', labelKey: 'fieldAesKey' },
  ],
  wecom: [
    { key: 'corpId', labelKey: 'fieldCorpId', required: true },
    { key: 'secret', labelKey: 'fieldCorpSecret', secret: true },
    { key: 'agentId', labelKey: 'fieldAgentId' },
    { key: 'webhookToken', labelKey: 'fieldWebhookToken' },
    { key: 'webhookAesKey', labelKey: 'fieldAesKey' },
  ],
};

/** Where each platform's event subscription is set up. */
export const DEVELOPER_CONSOLES: Readonly<Record<ImProvider, string>> = {
  feishu: 'https://open.feishu.cn/app',
  dingtalk: 'https://open-dev.dingtalk.com/fe/app',
  wecom: 'https://work.weixin.qq.com/wework_admin/frame#apps',
};

export interface IntegrationSetting {
  provider: string;
  configured?: boolean;
  platformFallback?: boolean;
  lastTestedAt?: string | null;
  appId?: string | null;
  corpId?: string | null;
  agentId?: string | null;
  hasSecret?: boolean;
  approvalCodes?: Record<string, string> | null;
}

export type IntegrationStatus = 'configured' | 'fallback' | 'unconfigured';

export function integrationStatus(s: IntegrationSetting | undefined): IntegrationStatus {
  if (s?.configured) return 'configured';
  if (s?.platformFallback) return 'fallback';
  return 'unconfigured';
}

export function eventAddress(baseUrl: string | null | undefined, provider: string): string {
  return `${(baseUrl ?? '').replace(/\/$/, '')}/integrations/events/${provider}`;
}

export function integrationTiles(settings: readonly IntegrationSetting[]): {
  configured: number;
  fallback: number;
  lastTestedAt: string | null;
} {
  const statuses = IM_PROVIDERS.map((p) =>
    integrationStatus(settings.find((s) => s.provider === p)),
  );
  const tested = settings
    .map((s) => s.lastTestedAt ?? '')
    .filter((t) => t !== '')
    .sort();
  return {
    configured: statuses.filter((s) => s === 'configured').length,
    fallback: statuses.filter((s) => s === 'fallback').length,
    lastTestedAt: tested.at(-1) ?? null,
  };
}

export interface CodeRow {
  type: string;
  code: string;
}

export interface IntegrationDraft {
  appId: string;
  corpId: string;
  agentId: string;
  secret: string;
  webhookToken: string;
  webhookAesKey: string;
  codes: CodeRow[];
}

export function integrationDraftOf(s: IntegrationSetting | undefined): IntegrationDraft {
  return {
    appId: s?.appId ?? '',
    corpId: s?.corpId ?? '',
    agentId: s?.agentId ?? '',
    secret: '',
    webhookToken: '',
    webhookAesKey: '',
    codes: Object.entries(s?.approvalCodes ?? {}).map(([type, code]) => ({ type, code })),
  };
}

export function integrationBody(draft: IntegrationDraft): Record<string, unknown> {
  const body: Record<string, unknown> = {
    appId: draft.appId,
    corpId: draft.corpId,
    agentId: draft.agentId,
  };
  for (const key of ['secret', 'webhookToken', 'webhookAesKey'] as const)
    if (draft[key] !== '') body[key] = draft[key];
  const codes: Record<string, string> = {};
  for (const row of draft.codes) {
    const type = row.type.trim();
    const code = row.code.trim();
    if (type !== '' && code !== '') codes[type] = code;
  }
  body['approvalCodes'] = codes;
  return body;
}
