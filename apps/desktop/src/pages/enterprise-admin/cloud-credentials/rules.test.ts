// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { credentialBody, newDraft, withProvider, type CredentialDraft } from './rules';

const draft = (over: Partial<CredentialDraft>): CredentialDraft => ({
  ...newDraft(),
  name: '主账号',
  ...over,
});

describe('cloud credential drawer', () => {
  it('switching the provider empties the key id, secret and platform fields', () => {
    const typed = draft({
      provider: 'azure',
      accessKeyId: 'id',
      accessKeySecret: 's',
      extra: { tenantId: 't' },
    });
    expect(withProvider(typed, 'aliyun')).toEqual({
      ...typed,
      provider: 'aliyun',
      accessKeyId: '',
      accessKeySecret: '',
      extra: {},
    });
  });

  it('checks the name, then the platform fields, then the keys', () => {
    expect(credentialBody(draft({ name: ' ', provider: 'azure' }), true)).toEqual({
      ok: false,
      error: 'nameRequired',
    });
    expect(credentialBody(draft({ provider: 'azure', extra: { tenantId: 't' } }), true)).toEqual({
      ok: false,
      error: 'extraRequired',
    });
    expect(credentialBody(draft({ provider: 'aliyun', accessKeySecret: 's' }), true)).toEqual({
      ok: false,
      error: 'keyRequired',
    });
    expect(credentialBody(draft({ provider: 'rainyun' }), true)).toEqual({
      ok: false,
      error: 'apiKeyRequired',
    });
  });

  it('editing Azure with only the tenant id is refused; all blank saves the name alone', () => {
    expect(credentialBody(draft({ provider: 'azure', extra: { tenantId: 't' } }), false)).toEqual({
      ok: false,
      error: 'extraRequired',
    });
    expect(credentialBody(draft({ provider: 'azure', extra: { tenantId: '  ' } }), false)).toEqual({
      ok: true,
      body: { name: '主账号' },
    });
    expect(credentialBody(draft({ provider: 'aws', accessKeySecret: 'new' }), false)).toEqual({
      ok: true,
      body: { name: '主账号', accessKeySecret: 'new' },
    });
  });

  it('a new Google credential needs parseable JSON and no keys', () => {
    const google = {
      serviceAccountJson: 'not json',
      projectId: 'p',
      sshPublicKey: 'ssh-ed25519 AAA',
    };
    expect(credentialBody(draft({ provider: 'google', extra: google }), true)).toEqual({
      ok: false,
      error: 'jsonInvalid',
    });
    expect(
      credentialBody(
        draft({
          provider: 'google',
          extra: { ...google, serviceAccountJson: '{"type":"service_account"}' },
        }),
        true,
      ),
    ).toEqual({
      ok: true,
      body: {
        name: '主账号',
        provider: 'google',
        accessKeyId: '',
        accessKeySecret: '',
        extraConfig: { ...google, serviceAccountJson: '{"type":"service_account"}' },
      },
    });
  });

  it('a new rainyun credential with a secret and no key id sends an empty key id', () => {
    expect(
      credentialBody(
        draft({ provider: 'rainyun', accessKeyId: 'ignored', accessKeySecret: ' key ' }),
        true,
      ),
    ).toEqual({
      ok: true,
      body: { name: '主账号', provider: 'rainyun', accessKeyId: '', accessKeySecret: ' key ' },
    });
  });
});
