// @vitest-environment node
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import i18next from 'i18next';
import { describe, expect, it, vi } from 'vitest';
import { setupI18n } from '.';
import { ADMIN_PAGES } from '@/auth/scopes';

const publicDir = path.resolve(import.meta.dirname, '../../public');

/** Serves the real locale files; anything else is missing. */
function serveLocales(fetched: string[]): void {
  vi.stubGlobal('fetch', async (input: RequestInfo | URL) => {
    const path =
      typeof input === 'string' ? input : input instanceof URL ? input.pathname : input.url;
    fetched.push(path);
    try {
      return new Response(await readFile(`${publicDir}${path}`, 'utf8'), { status: 200 });
    } catch {
      return new Response('not found', { status: 404 });
    }
  });
}

function keysOf(value: unknown, prefix = ''): string[] {
  if (typeof value !== 'object' || value === null) return [prefix];
  return Object.entries(value).flatMap(([k, v]) => keysOf(v, prefix ? `${prefix}.${k}` : k));
}

describe('translations', () => {
  it('start in Chinese, load a signed-in namespace when asked and fall back to defaults elsewhere', async () => {
    const fetched: string[] = [];
    serveLocales(fetched);
    const i18n = await setupI18n({ useSuspense: false }, i18next.createInstance());
    expect(i18n.language).toBe('zh-CN');
    expect(i18n.t('login.title', { ns: 'auth', defaultValue: '登录' })).toBe('登录');
    expect(fetched.some((p) => p.includes('/nav.json'))).toBe(false);
    await i18n.loadNamespaces('nav');
    expect(i18n.t('groups.dashboard', { ns: 'nav' })).toBe('总览');
    expect(i18n.t('items.members', { ns: 'nav' })).toBe('成员与角色');
    expect(i18n.t('nothing.here', { ns: 'nav' })).toBe('nothing.here');
    expect(fetched).toContain('/locales/zh-CN/nav.json');
    expect(fetched.some((p) => p.includes('en-US'))).toBe(false);
  });

  it('leave a namespace whose file does not parse empty, falling back to defaults', async () => {
    const fetched: string[] = [];
    vi.stubGlobal('fetch', (input: string) => {
      fetched.push(input);
      return Promise.resolve(new Response('{ "groups": ', { status: 200 }));
    });
    const i18n = await setupI18n({ useSuspense: false }, i18next.createInstance());
    await i18n.loadNamespaces('nav');
    expect(i18n.t('groups.dashboard', { ns: 'nav', defaultValue: '总览' })).toBe('总览');
    expect(fetched).toContain('/locales/zh-CN/nav.json');
  });

  it('insert placeholder values without escaping', async () => {
    serveLocales([]);
    const i18n = await setupI18n({ useSuspense: false }, i18next.createInstance());
    i18n.addResource('zh-CN', 'common', 'hello', '你好 {{name}}');
    expect(i18n.t('hello', { name: '<b>' })).toBe('你好 <b>');
  });

  it.each(['nav', 'enterpriseAdmin'])('have the same %s keys in both languages', async (ns) => {
    const read = async (lng: string): Promise<unknown> =>
      JSON.parse(await readFile(`${publicDir}/locales/${lng}/${ns}.json`, 'utf8')) as unknown;
    expect(keysOf(await read('en-US')).sort()).toEqual(keysOf(await read('zh-CN')).sort());
  });

  it('name every administration page and group in both languages', async () => {
    for (const lng of ['zh-CN', 'en-US']) {
      const file = await readFile(`${publicDir}/locales/${lng}/enterpriseAdmin.json`, 'utf8');
      const keys = new Set(keysOf(JSON.parse(file) as unknown));
      for (const page of ADMIN_PAGES) {
        expect(keys).toContain(page.labelKey);
        if (page.groupKey) expect(keys).toContain(page.groupKey);
      }
    }
  });
});
