// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  PROVIDER_FIELDS,
  eventAddress,
  integrationBody,
  integrationDraftOf,
  integrationStatus,
  integrationTiles,
} from './rules';

describe('integrations', () => {
  it('marks required and secret fields per provider', () => {
    const required = (p: keyof typeof PROVIDER_FIELDS) =>
      PROVIDER_FIELDS[p].filter((f) => f.required).map((f) => f.key);
    expect(required('feishu')).toEqual(['appId']);
    expect(required('dingtalk')).toEqual(['appId', 'corpId']);
    expect(required('wecom')).toEqual(['corpId']);
    expect(PROVIDER_FIELDS.wecom.find((f) => f.secret)?.labelKey).toBe('fieldCorpSecret');
  });

  it('one configured and one on the fallback read 1/3 and 1; the latest test wins', () => {
    const tiles = integrationTiles([
      { provider: 'feishu', platformFallback: true, lastTestedAt: '2026-12-20T08:00:00.000Z' },
      { provider: 'dingtalk', configured: true, lastTestedAt: '2026-12-21T01:00:00.000Z' },
      { provider: 'wecom' },
    ]);
    expect(tiles).toEqual({ configured: 1, fallback: 1, lastTestedAt: '2026-12-21T01:00:00.000Z' });
    expect(integrationStatus({ provider: 'wecom', configured: true, platformFallback: true })).toBe(
      'configured',
    );
    expect(integrationStatus(undefined)).toBe('unconfigured');
  });

  it('builds the event address from the base', () => {
    expect(eventAddress('https://api.example/api/v1/', 'feishu')).toBe(
      'https://api.example/api/v1/integrations/events/feishu',
    );
    expect(eventAddress(null, 'wecom')).toBe('/integrations/events/wecom');
  });

  it('a save without codes sends an empty object and drops half-filled rows and blank secrets', () => {
    const draft = integrationDraftOf({ provider: 'dingtalk', appId: 'a', hasSecret: true });
    expect(integrationBody(draft)).toEqual({
      appId: 'a',
      corpId: '',
      agentId: '',
      approvalCodes: {},
    });
    expect(
      integrationBody({
        ...draft,
        secret: 's',
        codes: [
          { type: ' leave ', code: ' P1 ' },
          { type: 'trip', code: ' ' },
        ],
      }),
    ).toEqual({ appId: 'a', corpId: '', agentId: '', secret: 's', approvalCodes: { leave: 'P1' } });
  });
});
