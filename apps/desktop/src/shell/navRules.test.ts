import { describe, expect, it } from 'vitest';
import { NAV_GROUPS } from '@/navigation/model';
import type { NavGroup } from '@/navigation/model';
import {
  activeGroup,
  breadcrumbs,
  filterNavigation,
  itemMatchesExactly,
  opensPanel,
  popoverAnchor,
} from './navRules';

const ZH: Record<string, string> = {
  'groups.dashboard': '总览',
  'groups.code': '赋码',
  'groups.settings': '设置',
  'items.dashboard': '运营总览',
  'items.issue': '发码',
  'items.codeLibrary': '码库',
  'items.members': '成员与角色',
  'items.campaigns': '营销活动',
  'groups.campaign': '营销',
  'items.home': '主页',
  'groups.home': '首页组',
  'crumbs.personal': '个人设置',
};
const t = (key: string): string => ZH[key] ?? key;

const OPERATOR = new Set([
  'quilora:code:read',
  'quilora:code:create',
  'quilora:profile:read',
  'quilora:campaign:read',
]);
const visible = filterNavigation(NAV_GROUPS, (...s) => s.some((x) => OPERATOR.has(x)));
const loc = (href: string): { pathname: string; search: string } => {
  const url = new URL(href, 'http://x');
  return { pathname: url.pathname, search: url.search };
};

describe('exact item match', () => {
  it.each([
    ['/issue', '/issue', true],
    ['/issue', '/issue?tab=all', true],
    ['/issue', '/issue?tab=history', false],
    ['/issue', '/issue?other=1', true],
    ['/issue', '/issue/x', false],
    ['/trace?tab=nodes', '/trace?tab=nodes', true],
    ['/trace?tab=nodes', '/trace?tab=all', false],
    ['/trace?tab=nodes', '/trace', false],
  ])('item %s at %s → %s', (path, href, expected) => {
    expect(itemMatchesExactly({ path, labelKey: 'x' }, loc(href))).toBe(expected);
  });
});

describe('active group', () => {
  it.each([
    ['/dashboard', 'dashboard'],
    ['/issue?tab=all', 'code'],
    // no exact match, but the path equals an item's path
    ['/issue?tab=history', 'code'],
    ['/code-library/page/2', 'code'],
    ['/members', 'settings'],
    ['/codes/AbC%2Fd', undefined],
    ['/', undefined],
    ['/issuer', undefined],
  ])('%s → %s', (href, id) => {
    expect(activeGroup(visible, loc(href))?.id).toBe(id);
  });

  it('prefers a group with an exact match over an earlier prefix match', () => {
    const groups: NavGroup[] = [
      { id: 'a', labelKey: 'a', icon: 'bot', children: [{ path: '/x', labelKey: 'x' }] },
      { id: 'b', labelKey: 'b', icon: 'bot', children: [{ path: '/x/y', labelKey: 'y' }] },
    ];
    expect(activeGroup(groups, loc('/x/y'))?.id).toBe('b');
    expect(activeGroup(groups, loc('/x/z'))?.id).toBe('a');
  });
});

describe('breadcrumbs', () => {
  it.each([
    [
      '/issue',
      [
        { label: '赋码', to: '/issue' },
        { label: '发码', to: '/issue' },
      ],
    ],
    [
      '/code-library',
      [
        { label: '赋码', to: '/issue' },
        { label: '码库', to: '/code-library' },
      ],
    ],
    [
      '/dashboard',
      [
        { label: '总览', to: '/dashboard' },
        { label: '运营总览', to: '/dashboard' },
      ],
    ],
    [
      '/issue?tab=all',
      [
        { label: '赋码', to: '/issue' },
        { label: '发码', to: '/issue' },
      ],
    ],
    // neither exact nor below an item: the first visible group
    ['/issue?tab=history', [{ label: '总览' }]],
    ['/codes/TOKEN', [{ label: '总览' }]],
    [
      '/code-library/batch/7',
      [
        { label: '赋码', to: '/issue' },
        { label: '码库 · batch', to: '/code-library/batch/7' },
      ],
    ],
  ])('%s', (href, crumbs) => {
    expect(breadcrumbs(visible, loc(href), t)).toEqual(crumbs);
  });

  it('an off-navigation entry wins, and without groups the home label shows', () => {
    expect(
      breadcrumbs(visible, loc('/personal-settings'), t, {
        '/personal-settings': 'crumbs.personal',
      }),
    ).toEqual([{ label: '个人设置' }]);
    expect(breadcrumbs([], loc('/anything'), t)).toEqual([{ label: '首页' }]);
  });

  it('the only item of a group at "/" stands alone', () => {
    const home: NavGroup[] = [
      {
        id: 'home',
        labelKey: 'groups.home',
        icon: 'bot',
        children: [{ path: '/', labelKey: 'items.home' }],
      },
    ];
    expect(breadcrumbs(home, loc('/'), t)).toEqual([{ label: '主页', to: '/' }]);
  });
});

describe('navigation filtering and panels', () => {
  it('a user without scopes keeps only the settings group with its enterprise divider and members', () => {
    const none = filterNavigation(NAV_GROUPS, () => false);
    expect(none.map((g) => g.id)).toEqual(['settings']);
    expect(none[0]?.children).toEqual([
      { kind: 'divider', labelKey: 'sections.domainEnterprise' },
      { path: '/members', labelKey: 'items.members' },
    ]);
    // one item left (the divider does not count): no pop-over
    expect(opensPanel(none[0] as NavGroup)).toBe(false);
  });

  it('groups open a pop-over from two items on, never with hidePanel', () => {
    const code = visible.find((g) => g.id === 'code') as NavGroup;
    expect(opensPanel(code)).toBe(true);
    expect(opensPanel({ ...code, hidePanel: true })).toBe(false);
    expect(opensPanel(visible.find((g) => g.id === 'dashboard') as NavGroup)).toBe(false);
  });
});

describe('pop-over placement', () => {
  it.each([
    [{ top: 100, bottom: 156 }, 800, { top: 100 }],
    [{ top: 2, bottom: 58 }, 800, { top: 8 }],
    [{ top: 400, bottom: 456 }, 800, { top: 400 }],
    [{ top: 401, bottom: 457 }, 800, { bottom: 343 }],
    [{ top: 760, bottom: 796 }, 800, { bottom: 8 }],
  ])('button %o in a %i px window → %o', (button, height, anchor) => {
    expect(popoverAnchor(button, height)).toEqual(anchor);
  });
});
