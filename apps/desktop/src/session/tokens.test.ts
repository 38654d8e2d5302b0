import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  clearTokens,
  currentTokens,
  currentUserKey,
  displayNameOrDefault,
  isSignedIn,
  onTokensChanged,
  onUserChanged,
  readStoredTokens,
  storeTokens,
  userKeyOf,
} from './tokens';
import { type TokenSet } from './types';
import { makeJwt } from '@/test/jwt';

function set(overrides: Partial<TokenSet> = {}): TokenSet {
  return {
    accessToken: makeJwt({ sub: 'ann' }),
    refreshToken: 'r1',
    idToken: '',
    expiresAt: Date.now() + 60_000,
    orgId: 'org-1',
    ...overrides,
  };
}

afterEach(() => {
  clearTokens();
});

describe('userKeyOf', () => {
  it.each([
    ['a plain token', makeJwt({ sub: 'ann' }), 'o1', 'ann:o1'],
    ['no organisation', makeJwt({ sub: 'ann' }), undefined, 'ann:'],
    ['Chinese in the subject', makeJwt({ sub: '张三?>' }), 'o', '张三?>:o'],
    ['no subject', makeJwt({ name: 'x' }), 'o', ':o'],
    ['garbage', 'not.a-token', 'o', ':o'],
    ['no payload part', 'abc', null, ':'],
  ])('of %s', (_name, token, org, key) => {
    expect(userKeyOf(token, org)).toBe(key);
  });
});

describe('token store', () => {
  it.each([
    ['valid', 60_000, true, true],
    ['expired 10 s ago', -10_000, true, false],
    ['expired 30 s ago', -30_000, false, false],
  ])('a set %s: current %s, signed in %s', (_name, offset, current, signedIn) => {
    storeTokens(set({ expiresAt: Date.now() + offset }), undefined, false);
    expect(currentTokens() !== null).toBe(current);
    expect(isSignedIn()).toBe(signedIn);
  });

  it('writes and removes the keys the other parts read', () => {
    storeTokens(set(), 'Acme · ann', false);
    expect(localStorage.getItem('refresh_token')).toBe('r1');
    expect(localStorage.getItem('session_user_key')).toBe('ann:org-1');
    expect(localStorage.getItem('selected_org_id')).toBe('org-1');
    expect(displayNameOrDefault()).toBe('Acme · ann');
    localStorage.setItem('orvane_avatar_url', 'x');
    clearTokens();
    expect(readStoredTokens()).toBeNull();
    for (const key of [
      'refresh_token',
      'session_user_key',
      'selected_org_id',
      'orvane_avatar_url',
    ]) {
      expect(localStorage.getItem(key)).toBeNull();
    }
    expect(displayNameOrDefault()).toBe('用户');
    expect(currentUserKey()).toBeNull();
  });

  it('ignores a stored value that is not a token set', () => {
    sessionStorage.setItem('orvane_tokens', '{"accessToken": 5}');
    expect(readStoredTokens()).toBeNull();
    sessionStorage.setItem('orvane_tokens', '{');
    expect(readStoredTokens()).toBeNull();
  });

  it('leaves values out when storage refuses them', () => {
    for (const storage of [sessionStorage, localStorage]) {
      vi.spyOn(storage, 'setItem').mockImplementation(() => {
        throw new DOMException('full', 'QuotaExceededError');
      });
    }
    expect(() => {
      storeTokens(set(), 'x', false);
    }).not.toThrow();
    expect(readStoredTokens()).toBeNull();
  });

  it('tells user listeners only about changes of user, and survives a throwing listener', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const users: [string | null, string | null][] = [];
    const tokens: (TokenSet | null)[] = [];
    const offs = [
      onTokensChanged(() => {
        throw new Error('boom');
      }),
      onTokensChanged((t) => tokens.push(t)),
      onUserChanged((next, previous) => users.push([next, previous])),
    ];
    storeTokens(set(), undefined, false);
    storeTokens(set({ refreshToken: 'r2' }), undefined, false);
    storeTokens(set({ orgId: 'org-2' }), undefined, false);
    clearTokens();
    for (const off of offs) off();
    expect(tokens).toHaveLength(4);
    expect(users).toEqual([
      ['ann:org-1', null],
      ['ann:org-2', 'ann:org-1'],
      [null, 'ann:org-2'],
    ]);
    expect(error).toHaveBeenCalledWith('[auth] onTokensChanged handler error:', expect.any(Error));
  });
});
