// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { safeImageUrl } from './Avatar';
import {
  AVATAR_MAX_BYTES,
  acceptsAvatarFile,
  avatarGalleries,
  initialOf,
  shownName,
  userFromDisplayName,
} from './identity';

describe('who the shell shows', () => {
  it.each([
    [false, 'demo · operator', null],
    [true, 'demo · operator', { name: 'demo · operator', username: 'operator' }],
    [true, 'plain', { name: 'plain', username: 'plain' }],
    [true, '', { name: 'Orvane User', username: 'Orvane User' }],
    [true, null, { name: 'Orvane User', username: 'Orvane User' }],
  ])('signed in %s with %s', (signedIn, stored, user) => {
    expect(userFromDisplayName(signedIn, stored)).toEqual(user);
  });

  it.each([
    [{ displayName: '  张三 ' }, { name: 'x', username: 'op' }, '张三'],
    [{ displayName: '   ', email: 'li@x.cn' }, { name: 'x', username: ' op ' }, 'op'],
    [{ email: 'li.si@x.cn' }, { name: 'x', username: '  ' }, 'li.si'],
    [null, null, '用户'],
    [{ email: '@x.cn' }, null, '用户'],
  ])('%o and %o → %s', (me, user, name) => {
    expect(shownName(me, user)).toBe(name);
  });

  it.each([
    ['alice', 'A'],
    ['张三', '张'],
    ['😀x', '😀'],
    ['', ''],
  ])('the initial of %s is %s', (name, initial) => {
    expect(initialOf(name)).toBe(initial);
  });
});

describe('avatar pictures', () => {
  it('accepts an upload of exactly 2 MiB and ignores one byte more', () => {
    expect(acceptsAvatarFile({ size: 2_097_152 })).toBe(true);
    expect(acceptsAvatarFile({ size: AVATAR_MAX_BYTES + 1 })).toBe(false);
  });

  it('builds two galleries of 30 from the seeds', () => {
    const { people, abstract } = avatarGalleries('https://img.example');
    expect(people).toHaveLength(30);
    expect(abstract).toHaveLength(30);
    const first = new URL(people[0] ?? '');
    expect(first.pathname).toBe('/9.x/notionists/png');
    expect(first.searchParams.get('seed')).toBe('Sara');
    expect(first.searchParams.get('backgroundColor')).toBe(
      'ecfccb,d1fae5,e0e7ff,fae8ff,fee2e2,dbeafe,fef3c7',
    );
    expect(abstract.slice(0, 3).map((u) => new URL(u).pathname)).toEqual([
      '/9.x/shapes/png',
      '/9.x/glass/png',
      '/9.x/shapes/png',
    ]);
    expect(new URL(abstract[29] ?? '').searchParams.get('seed')).toBe('Wren');
    expect(new URL(abstract[1] ?? '').searchParams.has('backgroundColor')).toBe(false);
  });

  it.each([
    ['https://img.example/a.png', true],
    ['http://127.0.0.1:4200/api/v1/avatars/av_1', true],
    ['blob:http://x/1', true],
    ['data:image/png;base64,AAAA', true],
    ['javascript:alert(1)', false],
    ['data:text/html,x', false],
    ['file:///etc/passwd', false],
    ['', false],
  ])('%s is shown: %s', (url, shown) => {
    expect(safeImageUrl(url) !== undefined).toBe(shown);
  });
});
