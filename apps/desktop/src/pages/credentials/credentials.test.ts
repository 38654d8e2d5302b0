// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { PlatformCredentials } from '@/api/catalogue/integrations';
import {
  CREDENTIAL_GROUPS,
  canDelete,
  canSave,
  groupCards,
  stateChip,
  typedFields,
} from './credentials';

const META: PlatformCredentials = {
  platform: 'meta',
  label: 'Meta',
  configured: false,
  fields: [
    { name: 'pixelId', label: 'Pixel ID', isSecret: false, required: true },
    { name: 'accessToken', label: 'Access Token', isSecret: true, required: true },
    { name: 'appSecret', label: 'App Secret', isSecret: true },
  ],
};
const PLAIN: PlatformCredentials = {
  platform: 'custom',
  label: 'Custom',
  configured: false,
  fields: [{ name: 'siteUrl', isSecret: false }],
};

describe('credential rules', () => {
  it('saving needs the first secret field, or any field when there is no secret', () => {
    expect(canSave(META, { pixelId: '123' })).toBe(false);
    expect(canSave(META, { appSecret: 'x' })).toBe(false);
    expect(canSave(META, { accessToken: '  ' })).toBe(false);
    expect(canSave(META, { accessToken: 'tok' })).toBe(true);
    expect(canSave(PLAIN, {})).toBe(false);
    expect(canSave(PLAIN, { siteUrl: 'https://a.example' })).toBe(true);
  });

  it('sends only what was typed', () => {
    expect(typedFields({ pixelId: '', accessToken: 'tok', appSecret: '  ' })).toEqual({
      accessToken: 'tok',
    });
  });

  it('platform-wide credentials are marked and deleted by platform administrators only', () => {
    const shared = { ...META, configured: true, metadata: { _scope: 'platform' } };
    expect(stateChip(shared)).toEqual({ label: '平台级', configured: true });
    expect(stateChip({ ...META, configured: true })).toEqual({ label: '已配', configured: true });
    expect(stateChip(META).label).toBe('未配');
    expect(canDelete(shared, false)).toBe(false);
    expect(canDelete(shared, true)).toBe(true);
    expect(canDelete({ ...META, configured: true }, false)).toBe(true);
    expect(canDelete(META, true)).toBe(false);
  });

  it('a platform the backend does not list has no card, even in its group', () => {
    const signal = CREDENTIAL_GROUPS[0];
    if (!signal) throw new Error('no group');
    expect(
      groupCards(signal, [{ ...META, platform: 'tiktok' }, META]).map((c) => c.platform),
    ).toEqual(['meta', 'tiktok']);
  });
});
