import { beforeEach, describe, expect, it } from 'vitest';
import { HISTORY_KEY, HISTORY_LIMIT, readHistory, recordLogin, removeCompany } from './history';
import { ENC_KEY_KEY, builtInPasswordStore as store } from './passwordStore';

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
});

describe('login history', () => {
  it('keeps the newest ten, one per company, and leaves the passwords of dropped records', async () => {
    await store.save('co-0', 'u', 'pw-0');
    for (let i = 0; i <= HISTORY_LIMIT; i++) recordLogin(` co-${i} `, ` u${i} `);
    const h = readHistory();
    expect(h.records).toHaveLength(HISTORY_LIMIT);
    expect(h.records[0]).toEqual({ company: `co-${HISTORY_LIMIT}`, username: `u${HISTORY_LIMIT}` });
    expect(h.records.some((r) => r.company === 'co-0')).toBe(false);
    expect(Object.keys(h.savedPasswords)).toEqual(['co-0::u']);

    recordLogin('co-5', 'other');
    const again = readHistory().records;
    expect(again[0]).toEqual({ company: 'co-5', username: 'other' });
    expect(again.filter((r) => r.company === 'co-5')).toHaveLength(1);
  });

  it.each([
    ['not JSON', '{oops'],
    ['the wrong shape', JSON.stringify({ records: 'x', savedPasswords: [1] })],
    ['null', 'null'],
  ])('reads %s as empty', (_name, raw) => {
    localStorage.setItem(HISTORY_KEY, raw);
    expect(readHistory()).toEqual({ records: [], savedPasswords: {} });
  });

  it('does not record a pair with a blank part', () => {
    recordLogin('  ', 'u');
    recordLogin('c', ' ');
    expect(readHistory().records).toEqual([]);
  });

  it('removing a company drops its record and all its saved passwords', async () => {
    recordLogin('a', 'x');
    recordLogin('b', 'y');
    await store.save('a', 'x', '1');
    await store.save('a', 'z', '2');
    await store.save('b', 'y', '3');
    const h = removeCompany('a');
    expect(h.records.map((r) => r.company)).toEqual(['b']);
    expect(Object.keys(h.savedPasswords)).toEqual(['b::y']);
  });
});

describe('saved passwords', () => {
  it('round-trips under the session key, stored as IV and AES-GCM ciphertext', async () => {
    const password = '  密码 with spaces ';
    await store.save('demo', 'ann', password);
    expect(await store.load('demo', 'ann')).toBe(password);

    const key = sessionStorage.getItem(ENC_KEY_KEY) ?? '';
    expect(atob(key)).toHaveLength(32);
    const blob = readHistory().savedPasswords['demo::ann'] ?? '';
    const bytes = new TextEncoder().encode(password).length;
    expect(atob(blob)).toHaveLength(12 + bytes + 16);
  });

  it('gives nothing once the session key is gone, or for a tampered entry', async () => {
    await store.save('demo', 'ann', 'secret');
    await store.save('demo', 'bob', 'other');
    const h = readHistory();
    const raw = atob(h.savedPasswords['demo::ann'] ?? '');
    const flipped = raw.slice(0, -1) + String.fromCharCode(raw.charCodeAt(raw.length - 1) ^ 1);
    h.savedPasswords['demo::ann'] = btoa(flipped);
    localStorage.setItem(HISTORY_KEY, JSON.stringify(h));
    expect(await store.load('demo', 'ann')).toBeNull();
    expect(await store.load('demo', 'bob')).toBe('other');

    sessionStorage.removeItem(ENC_KEY_KEY);
    expect(await store.load('demo', 'bob')).toBeNull();
  });

  it('a new session key does not read an older entry, and saving again replaces it', async () => {
    await store.save('demo', 'ann', 'first');
    sessionStorage.clear();
    await store.save('demo', 'bob', 'x');
    expect(await store.load('demo', 'ann')).toBeNull();
    await store.save('demo', 'ann', 'second');
    expect(await store.load('demo', 'ann')).toBe('second');
  });

  it('saves nothing for blank names or an empty password, and clears one pair', async () => {
    await store.save(' ', 'ann', 'pw');
    await store.save('demo', 'ann', '');
    expect(readHistory().savedPasswords).toEqual({});
    await store.save('demo', 'ann', 'pw');
    await store.clear('demo', 'ann');
    expect(await store.load('demo', 'ann')).toBeNull();
  });
});
