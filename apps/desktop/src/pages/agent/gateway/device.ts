import * as ed from '@noble/ed25519';
import { sha256, sha512 } from '@noble/hashes/sha2.js';
import { readItem, removeItem, writeItem } from '@/session/storage';

// The console's device identity towards the gateway: one Ed25519 key pair per
// user profile; the id is the hex SHA-256 of the raw public key.
//
// Where WebCrypto has Ed25519 and IndexedDB can hold keys, the private key is
// a non-extractable CryptoKey there and the local-storage record keeps only
// the public key and id. Elsewhere the record also carries the seed, and the
// signing is done in JavaScript.

ed.hashes.sha512 = sha512;

export const DEVICE_RECORD_KEY = 'orvane.openclaw.device.v1';
const SEED_BYTES = 32;

export interface DeviceIdentity {
  id: string;
  /** Raw public key, base64url without padding. */
  publicKey: string;
  /** Signs UTF-8 text; the signature in base64url without padding. */
  sign(text: string): Promise<string>;
}

/** What a key store keeps for the WebCrypto flavour. */
export interface StoredKey {
  privateKey: CryptoKey;
  publicKey: string;
  id: string;
}

export interface KeyStore {
  get(): Promise<StoredKey | undefined>;
  put(value: StoredKey): Promise<void>;
}

export function base64url(bytes: Uint8Array): string {
  let binary = '';
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

export function fromBase64url(text: string): Uint8Array | null {
  if (!/^[A-Za-z0-9_-]*$/.test(text)) return null;
  try {
    const b64 = text.replace(/-/g, '+').replace(/_/g, '/');
    const binary = atob(b64 + '='.repeat((4 - (b64.length % 4)) % 4));
    return Uint8Array.from(binary, (c) => c.charCodeAt(0));
  } catch {
    return null;
  }
}

function hex(bytes: Uint8Array): string {
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

export function deviceIdOf(rawPublicKey: Uint8Array): string {
  return hex(sha256(rawPublicKey));
}

interface SeedRecord {
  privateKey?: unknown;
  publicKey?: unknown;
  id?: unknown;
}

function readRecord(): SeedRecord | null {
  const text = readItem('local', DEVICE_RECORD_KEY);
  if (!text) return null;
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === 'object' && value !== null ? value : null;
  } catch {
    return null;
  }
}

function writeRecord(record: Record<string, string>): void {
  // A full or blocked storage costs only a new identity next time.
  try {
    writeItem('local', DEVICE_RECORD_KEY, JSON.stringify(record));
  } catch {
    // ignored
  }
}

/** The seed of a record when it re-derives the record's public key and id. */
function consistentSeed(record: SeedRecord | null): Uint8Array | null {
  if (!record || typeof record.privateKey !== 'string') return null;
  const seed = fromBase64url(record.privateKey);
  // A seed of another length cannot be a key of ours: the record is replaced.
  if (!seed || seed.length !== SEED_BYTES) return null;
  const pub = ed.getPublicKey(seed);
  return base64url(pub) === record.publicKey && deviceIdOf(pub) === record.id ? seed : null;
}

function seedIdentity(seed: Uint8Array): DeviceIdentity {
  const pub = ed.getPublicKey(seed);
  return {
    id: deviceIdOf(pub),
    publicKey: base64url(pub),
    sign: (text) => Promise.resolve(base64url(ed.sign(new TextEncoder().encode(text), seed))),
  };
}

/** The identity kept as a seed in local storage (the record as the gateway tools know it). */
export function seedDeviceIdentity(): DeviceIdentity {
  const existing = consistentSeed(readRecord());
  if (existing) return seedIdentity(existing);
  const seed = ed.utils.randomSecretKey();
  const identity = seedIdentity(seed);
  writeRecord({ privateKey: base64url(seed), publicKey: identity.publicKey, id: identity.id });
  return identity;
}

function cryptoIdentity(stored: StoredKey): DeviceIdentity {
  return {
    id: stored.id,
    publicKey: stored.publicKey,
    async sign(text) {
      const signature = await crypto.subtle.sign(
        'Ed25519',
        stored.privateKey,
        new TextEncoder().encode(text),
      );
      return base64url(new Uint8Array(signature));
    },
  };
}

// PKCS #8 wrapping of a raw Ed25519 seed, for importing an older seed record.
const PKCS8_PREFIX = [
  0x30, 0x2e, 0x02, 0x01, 0x00, 0x30, 0x05, 0x06, 0x03, 0x2b, 0x65, 0x70, 0x04, 0x22, 0x04, 0x20,
];

async function importSeed(seed: Uint8Array): Promise<CryptoKey> {
  const der = new Uint8Array(PKCS8_PREFIX.length + seed.length);
  der.set(PKCS8_PREFIX);
  der.set(seed, PKCS8_PREFIX.length);
  return crypto.subtle.importKey('pkcs8', der, 'Ed25519', false, ['sign']);
}

async function freshCryptoKey(): Promise<StoredKey> {
  const pair = await crypto.subtle.generateKey('Ed25519', false, ['sign', 'verify']);
  const raw = new Uint8Array(await crypto.subtle.exportKey('raw', pair.publicKey));
  return { privateKey: pair.privateKey, publicKey: base64url(raw), id: deviceIdOf(raw) };
}

// What the store hands back was written by another page life; trust no field.
function storedKeyMatches(stored: Partial<StoredKey> | undefined): stored is StoredKey {
  if (!stored || typeof stored.publicKey !== 'string' || !stored.privateKey) return false;
  const raw = fromBase64url(stored.publicKey);
  return raw !== null && raw.length === 32 && deviceIdOf(raw) === stored.id;
}

/**
 * The identity in a safe store: the stored key when it checks out, else an
 * older seed record moved into the store (same id), else a fresh key.
 * Fails when the store or WebCrypto cannot do it; the caller falls back.
 */
export async function storedDeviceIdentity(store: KeyStore): Promise<DeviceIdentity> {
  const stored = await store.get().catch(() => undefined);
  if (storedKeyMatches(stored)) {
    if (readRecord()?.id !== stored.id) {
      writeRecord({ publicKey: stored.publicKey, id: stored.id });
    }
    return cryptoIdentity(stored);
  }
  const seed = consistentSeed(readRecord());
  const next: StoredKey = seed
    ? {
        privateKey: await importSeed(seed),
        publicKey: base64url(ed.getPublicKey(seed)),
        id: deviceIdOf(ed.getPublicKey(seed)),
      }
    : await freshCryptoKey();
  await store.put(next);
  // Once the key is in the store, the seed leaves local storage.
  removeItem('local', DEVICE_RECORD_KEY);
  writeRecord({ publicKey: next.publicKey, id: next.id });
  return cryptoIdentity(next);
}

const DB_NAME = 'orvane-openclaw-device';
const STORE_NAME = 'keys';
const ENTRY = 'v1';

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => {
      resolve(req.result);
    };
    req.onerror = () => {
      reject(req.error ?? new Error('IndexedDB request failed'));
    };
  });
}

/** The key store in IndexedDB, or null where there is none. */
export function indexedDbKeyStore(): KeyStore | null {
  if (typeof indexedDB === 'undefined') return null;
  const open = (): Promise<IDBDatabase> => {
    const req = indexedDB.open(DB_NAME, 1);
    req.onupgradeneeded = () => req.result.createObjectStore(STORE_NAME);
    return request(req);
  };
  const run = async <T>(
    mode: IDBTransactionMode,
    work: (s: IDBObjectStore) => IDBRequest<T>,
  ): Promise<T> => {
    const db = await open();
    try {
      return await request(work(db.transaction(STORE_NAME, mode).objectStore(STORE_NAME)));
    } finally {
      db.close();
    }
  };
  return {
    get: () => run('readonly', (s) => s.get(ENTRY) as IDBRequest<StoredKey | undefined>),
    put: async (value) => {
      await run('readwrite', (s) => s.put(value, ENTRY));
    },
  };
}

async function webCryptoHasEd25519(): Promise<boolean> {
  // Pages outside a secure context have no `subtle`.
  if (typeof crypto === 'undefined' || !(crypto.subtle as SubtleCrypto | undefined)) return false;
  try {
    await crypto.subtle.generateKey('Ed25519', false, ['sign', 'verify']);
    return true;
  } catch {
    return false;
  }
}

/** Picks the safest identity this page can keep. */
export async function loadDeviceIdentity(
  store: KeyStore | null = indexedDbKeyStore(),
): Promise<DeviceIdentity> {
  if (store && (await webCryptoHasEd25519())) {
    try {
      return await storedDeviceIdentity(store);
    } catch {
      // no usable store here: the seed record below
    }
  }
  return seedDeviceIdentity();
}

let once: Promise<DeviceIdentity> | null = null;

/** The identity, derived once per page life. */
export function deviceIdentity(): Promise<DeviceIdentity> {
  once ??= loadDeviceIdentity().catch((e: unknown) => {
    once = null;
    throw e;
  });
  return once;
}
