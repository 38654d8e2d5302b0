// The cloud credentials page's rules: each provider's fields, the order of
// the drawer's checks and what create and edit send.

export const CLOUD_PROVIDERS = [
  'aliyun',
  'aws',
  'tencent',
  'huawei',
  'azure',
  'google',
  'volcengine',
  'rainyun',
] as const;
export type CloudProvider = (typeof CLOUD_PROVIDERS)[number];

export interface PlatformField {
  key: string;
  /** Required for a new credential. */
  required: boolean;
  multiline?: boolean;
}

/** The platform fields (sent in extraConfig) of a provider. */
export const PLATFORM_FIELDS: Readonly<Record<string, readonly PlatformField[]>> = {
  azure: [
    { key: 'subscriptionId', required: true },
    { key: 'tenantId', required: true },
    { key: 'resourceGroup', required: true },
    { key: 'sshPublicKey', required: true, multiline: true },
  ],
  google: [
    { key: 'serviceAccountJson', required: true, multiline: true },
    { key: 'projectId', required: true },
    { key: 'sshPublicKey', required: true, multiline: true },
  ],
  huawei: [{ key: 'domainId', required: false }],
};

export function platformFields(provider: string): readonly PlatformField[] {
  return PLATFORM_FIELDS[provider] ?? [];
}

/** Which base fields a provider shows. */
export function baseFields(provider: string): { keyId: boolean; secret: boolean } {
  if (provider === 'google') return { keyId: false, secret: false };
  if (provider === 'rainyun') return { keyId: false, secret: true };
  return { keyId: true, secret: true };
}

export interface CredentialDraft {
  name: string;
  provider: string;
  accessKeyId: string;
  accessKeySecret: string;
  extra: Readonly<Record<string, string>>;
}

export function newDraft(): CredentialDraft {
  return { name: '', provider: 'aliyun', accessKeyId: '', accessKeySecret: '', extra: {} };
}

/** A new provider empties the key id, the secret and every platform field. */
export function withProvider(draft: CredentialDraft, provider: string): CredentialDraft {
  return { ...draft, provider, accessKeyId: '', accessKeySecret: '', extra: {} };
}

export type CredentialError =
  'nameRequired' | 'extraRequired' | 'jsonInvalid' | 'keyRequired' | 'apiKeyRequired';

function filledExtra(draft: CredentialDraft): Record<string, string> {
  const out: Record<string, string> = {};
  for (const f of platformFields(draft.provider)) {
    const v = (draft.extra[f.key] ?? '').trim();
    if (v !== '') out[f.key] = v;
  }
  return out;
}

export function parsesAsJson(text: string): boolean {
  try {
    JSON.parse(text);
    return true;
  } catch {
    return false;
  }
}

export type CredentialCheck =
  { ok: true; body: Record<string, unknown> } | { ok: false; error: CredentialError };

export function credentialBody(draft: CredentialDraft, creating: boolean): CredentialCheck {
  const name = draft.name.trim();
  if (name === '') return { ok: false, error: 'nameRequired' };
  const fields = platformFields(draft.provider);
  const extra = filledExtra(draft);
  const anyExtra = Object.keys(extra).length > 0;
  const required = fields.filter((f) => f.required);
  if (required.length > 0 && (creating || anyExtra)) {
    if (required.some((f) => !(f.key in extra))) return { ok: false, error: 'extraRequired' };
    if (draft.provider === 'google' && !parsesAsJson(extra['serviceAccountJson'] ?? ''))
      return { ok: false, error: 'jsonInvalid' };
  }
  const rainyun = draft.provider === 'rainyun';
  const google = draft.provider === 'google';
  const keyId = draft.accessKeyId.trim();
  if (creating && !google) {
    if ((!rainyun && keyId === '') || draft.accessKeySecret.trim() === '')
      return { ok: false, error: rainyun ? 'apiKeyRequired' : 'keyRequired' };
  }
  const body: Record<string, unknown> = { name };
  if (creating) {
    body['provider'] = draft.provider;
    body['accessKeyId'] = rainyun || google ? '' : keyId;
    body['accessKeySecret'] = google ? '' : draft.accessKeySecret;
  } else {
    if (keyId !== '' && !rainyun) body['accessKeyId'] = keyId;
    if (draft.accessKeySecret !== '') body['accessKeySecret'] = draft.accessKeySecret;
  }
  if (anyExtra) body['extraConfig'] = extra;
  return { ok: true, body };
}

export type CredentialTone = 'success' | 'danger' | 'default';

export function credentialStatusTone(status: string): CredentialTone {
  if (status === 'active') return 'success';
  if (status === 'invalid') return 'danger';
  return 'default';
}
