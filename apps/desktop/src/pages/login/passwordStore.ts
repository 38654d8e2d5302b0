// Saved passwords, AES-256-GCM under a key that lives only in this window's
// session storage: a password saved in one session cannot be read in the next.

import { pairKey, readHistory, writeHistory } from './history';

export const ENC_KEY_KEY = 'orvane_enc_key';
const IV_BYTES = 12;

export interface PasswordStore {
  load(company: string, username: string): Promise<string | null>;
  save(company: string, username: string, password: string): Promise<void>;
  clear(company: string, username: string): void | Promise<void>;
}

function session(): Storage | undefined {
  try {
    return window.sessionStorage;
  } catch {
    return undefined;
  }
}

function toBase64(bytes: Uint8Array): string {
  let s = '';
  for (const b of bytes) s += String.fromCharCode(b);
  return btoa(s);
}

function fromBase64(text: string): Uint8Array<ArrayBuffer> {
  const s = atob(text);
  const out = new Uint8Array(s.length);
  for (let i = 0; i < s.length; i++) out[i] = s.charCodeAt(i);
  return out;
}

async function importKey(raw: Uint8Array<ArrayBuffer>): Promise<CryptoKey> {
  return crypto.subtle.importKey('raw', raw, { name: 'AES-GCM' }, false, ['encrypt', 'decrypt']);
}

async function existingKey(): Promise<CryptoKey | null> {
  const stored = session()?.getItem(ENC_KEY_KEY);
  if (!stored) return null;
  const raw = fromBase64(stored);
  if (raw.length !== 32) return null;
  return importKey(raw);
}

async function keyForSaving(): Promise<CryptoKey> {
  const found = await existingKey();
  if (found) return found;
  const raw = crypto.getRandomValues(new Uint8Array(32));
  session()?.setItem(ENC_KEY_KEY, toBase64(raw));
  return importKey(raw);
}

export async function encryptPassword(key: CryptoKey, password: string): Promise<string> {
  const iv = crypto.getRandomValues(new Uint8Array(IV_BYTES));
  const sealed = new Uint8Array(
    await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, key, new TextEncoder().encode(password)),
  );
  const out = new Uint8Array(IV_BYTES + sealed.length);
  out.set(iv, 0);
  out.set(sealed, IV_BYTES);
  return toBase64(out);
}

export async function decryptPassword(key: CryptoKey, blob: string): Promise<string> {
  const bytes = fromBase64(blob);
  const iv = bytes.slice(0, IV_BYTES);
  const sealed = bytes.slice(IV_BYTES);
  const plain = await crypto.subtle.decrypt({ name: 'AES-GCM', iv }, key, sealed);
  return new TextDecoder().decode(plain);
}

/** The device store; every failure reads as "nothing saved". */
export const builtInPasswordStore: PasswordStore = {
  async load(company, username) {
    try {
      const key = await existingKey();
      if (!key) return null;
      const blob = readHistory().savedPasswords[pairKey(company, username)];
      if (!blob) return null;
      return await decryptPassword(key, blob);
    } catch {
      return null;
    }
  },
  async save(company, username, password) {
    const c = company.trim();
    const u = username.trim();
    if (!c || !u || password === '') return;
    try {
      const key = await keyForSaving();
      const blob = await encryptPassword(key, password);
      const history = readHistory();
      history.savedPasswords[pairKey(c, u)] = blob;
      writeHistory(history);
    } catch {
      // not saved; the page offers again next time
    }
  },
  clear(company, username) {
    const history = readHistory();
    const key = pairKey(company, username);
    if (!(key in history.savedPasswords)) return;
    const { [key]: _removed, ...rest } = history.savedPasswords;
    writeHistory({ ...history, savedPasswords: rest });
  },
};

export function forgetEncryptionKey(): void {
  try {
    session()?.removeItem(ENC_KEY_KEY);
  } catch {
    // nothing to remove
  }
}
