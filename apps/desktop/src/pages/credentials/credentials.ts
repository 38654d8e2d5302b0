import type { CredentialField, PlatformCredentials } from '@/api/catalogue/integrations';

export interface CredentialGroup {
  key: 'signal' | 'store' | 'receipt';
  label: string;
  platforms: readonly string[];
}

export const CREDENTIAL_GROUPS: readonly CredentialGroup[] = [
  { key: 'signal', label: '广告回灌', platforms: ['meta', 'tiktok', 'google'] },
  { key: 'store', label: '商店 / 复购', platforms: ['shopify', 'shoplazza', 'woo'] },
  { key: 'receipt', label: '小票 OCR', platforms: ['veryfi'] },
];

/** The listed cards of a group, in the group's order; unlisted platforms have none. */
export function groupCards(
  group: CredentialGroup,
  listed: readonly PlatformCredentials[],
): PlatformCredentials[] {
  return group.platforms.flatMap((key) => listed.filter((c) => c.platform === key));
}

export function platformScoped(card: PlatformCredentials): boolean {
  return card.configured && card.metadata?.['_scope'] === 'platform';
}

export function stateChip(card: PlatformCredentials): { label: string; configured: boolean } {
  if (platformScoped(card)) return { label: '平台级', configured: true };
  return { label: card.configured ? '已配' : '未配', configured: card.configured };
}

export function hidden(field: CredentialField): boolean {
  return field.isSecret || field.sensitive === true;
}

export function fieldLabel(field: CredentialField): string {
  return `${field.label ?? field.name}${field.required ? ' *' : ''}`;
}

/** The metadata shown on a configured card: everything but the scope marker. */
export function metadataLines(card: PlatformCredentials): string[] {
  return Object.entries(card.metadata ?? {})
    .filter(([name]) => name !== '_scope')
    .map(([name, value]) => `${name}:${typeof value === 'string' ? value : JSON.stringify(value)}`);
}

/** Only the fields typed into (a blank entry is not sent). */
export function typedFields(typed: Readonly<Record<string, string>>): Record<string, string> {
  return Object.fromEntries(Object.entries(typed).filter(([, v]) => v.trim() !== ''));
}

/**
 * Saving needs the platform's first secret field filled in; a platform with
 * no secret field can be saved once any field is typed.
 */
export function canSave(
  card: PlatformCredentials,
  typed: Readonly<Record<string, string>>,
): boolean {
  const secret = card.fields.find((f) => f.isSecret);
  if (secret) return (typed[secret.name] ?? '').trim() !== '';
  return Object.keys(typedFields(typed)).length > 0;
}

/** Deleting is offered for configured cards; platform-wide ones only to platform administrators. */
export function canDelete(card: PlatformCredentials, platformAdmin: boolean): boolean {
  return card.configured && (!platformScoped(card) || platformAdmin);
}
