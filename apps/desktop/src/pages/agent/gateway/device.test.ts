import { createHash, createPublicKey, verify } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import {
  DEVICE_RECORD_KEY,
  base64url,
  fromBase64url,
  seedDeviceIdentity,
  storedDeviceIdentity,
  type KeyStore,
  type StoredKey,
} from './device';

// Verified with OpenSSL (node:crypto), independently of the code that signs.
function verifies(publicKey: string, text: string, signature: string): boolean {
  const key = createPublicKey({ key: { kty: 'OKP', crv: 'Ed25519', x: publicKey }, format: 'jwk' });
  return verify(null, Buffer.from(text, 'utf8'), key, Buffer.from(signature, 'base64url'));
}

function idOf(publicKey: string): string {
  return createHash('sha256').update(Buffer.from(publicKey, 'base64url')).digest('hex');
}

function record(): Record<string, string> {
  return JSON.parse(localStorage.getItem(DEVICE_RECORD_KEY) ?? 'null') as Record<string, string>;
}

class MemoryStore implements KeyStore {
  value: StoredKey | undefined;
  puts = 0;
  get(): Promise<StoredKey | undefined> {
    return Promise.resolve(this.value);
  }
  put(value: StoredKey): Promise<void> {
    this.puts += 1;
    this.value = value;
    return Promise.resolve();
  }
}

const TEXT = 'v2|dev|openclaw-control-ui|ui|operator|operator.read|1797817850067|tok|nonce-1';

describe('the seed record', () => {
  it('makes an identity whose id is the hash of its key and whose signatures OpenSSL accepts', async () => {
    const identity = seedDeviceIdentity();
    const stored = record();
    expect(fromBase64url(stored['privateKey'] ?? '')).toHaveLength(32);
    expect(stored['publicKey']).toBe(identity.publicKey);
    expect(identity.id).toBe(idOf(identity.publicKey));
    expect(identity.id).toMatch(/^[0-9a-f]{64}$/);
    expect(identity.publicKey).not.toMatch(/[=+/]/);
    const signature = await identity.sign(TEXT);
    expect(signature).not.toMatch(/[=+/]/);
    expect(verifies(identity.publicKey, TEXT, signature)).toBe(true);
    expect(verifies(identity.publicKey, `${TEXT}x`, signature)).toBe(false);
    // Loaded again, the same identity.
    expect(seedDeviceIdentity().id).toBe(identity.id);
  });

  it.each([
    ['an id that is not its key', (r: Record<string, string>) => ({ ...r, id: 'f'.repeat(64) })],
    [
      'a seed of 16 bytes',
      (r: Record<string, string>) => ({
        ...r,
        privateKey: base64url(new Uint8Array(16).fill(7)),
      }),
    ],
    ['a seed that is not base64url', (r: Record<string, string>) => ({ ...r, privateKey: '***' })],
    ['text that is not JSON', () => '{not json'],
  ])('replaces a record with %s by a fresh identity', (_, spoil) => {
    const first = seedDeviceIdentity();
    const spoilt = spoil(record());
    localStorage.setItem(
      DEVICE_RECORD_KEY,
      typeof spoilt === 'string' ? spoilt : JSON.stringify(spoilt),
    );
    const next = seedDeviceIdentity();
    expect(next.id).not.toBe(first.id);
    expect(record()['id']).toBe(next.id);
  });
});

describe('the key in a safe store', () => {
  it('keeps the private key out of local storage and signs verifiably', async () => {
    const store = new MemoryStore();
    const identity = await storedDeviceIdentity(store);
    expect(record()).toEqual({ publicKey: identity.publicKey, id: identity.id });
    expect(store.value?.privateKey.extractable).toBe(false);
    expect(identity.id).toBe(idOf(identity.publicKey));
    expect(verifies(identity.publicKey, TEXT, await identity.sign(TEXT))).toBe(true);
    const again = await storedDeviceIdentity(store);
    expect(again.id).toBe(identity.id);
    expect(store.puts).toBe(1);
  });

  it('moves an older seed record into the store under the same id', async () => {
    const old = seedDeviceIdentity();
    const store = new MemoryStore();
    const moved = await storedDeviceIdentity(store);
    expect(moved.id).toBe(old.id);
    expect(record()).toEqual({ publicKey: old.publicKey, id: old.id });
    expect(verifies(moved.publicKey, TEXT, await moved.sign(TEXT))).toBe(true);
  });

  it('leaves the seed record in place when the store cannot keep the key', async () => {
    const old = seedDeviceIdentity();
    const broken: KeyStore = {
      get: () => Promise.resolve(undefined),
      put: () => Promise.reject(new Error('quota')),
    };
    await expect(storedDeviceIdentity(broken)).rejects.toThrow('quota');
    expect(record()['privateKey']).toBeDefined();
    expect(seedDeviceIdentity().id).toBe(old.id);
  });
});
