// The console's navigation as data: the rail's groups in order, their items
// and section dividers, and the console's avatar menu entries. Labels are keys
// of the "nav" namespace; scopes gate what the shell draws, never the routes.

export type NavIconName =
  | 'layout-dashboard'
  | 'qr-code'
  | 'users-round'
  | 'megaphone'
  | 'wand-sparkles'
  | 'bot'
  | 'settings'
  | 'user';

export interface NavItem {
  kind?: 'item';
  /** A route path, optionally followed by "?" and one name=value pair. */
  path: string;
  labelKey: string;
  requiredScopes?: readonly string[];
  icon?: NavIconName;
  count?: number;
}

export interface NavDivider {
  kind: 'divider';
  labelKey?: string;
  requiredScopes?: readonly string[];
}

export type NavChild = NavItem | NavDivider;

export interface NavGroup {
  id: string;
  labelKey: string;
  icon: NavIconName;
  requiredScopes?: readonly string[];
  railPlacement?: 'bottom';
  hidePanel?: boolean;
  badge?: number;
  children: readonly NavChild[];
}

export interface AvatarMenuEntry {
  key: string;
  labelKey: string;
  icon: NavIconName;
  /** Where choosing the entry navigates. */
  path: string;
  requiredScopes?: readonly string[];
}

export function isDivider(child: NavChild): child is NavDivider {
  return child.kind === 'divider';
}

export const NAV_GROUPS: readonly NavGroup[] = [
  {
    id: 'dashboard',
    labelKey: 'groups.dashboard',
    icon: 'layout-dashboard',
    requiredScopes: ['quilora:code:read'],
    children: [{ path: '/dashboard', labelKey: 'items.dashboard' }],
  },
  {
    id: 'code',
    labelKey: 'groups.code',
    icon: 'qr-code',
    requiredScopes: ['quilora:code:read', 'quilora:code:create'],
    children: [
      { path: '/issue', labelKey: 'items.issue' },
      {
        path: '/code-library',
        labelKey: 'items.codeLibrary',
        requiredScopes: ['quilora:code:read'],
      },
      { path: '/binding', labelKey: 'items.binding' },
      { path: '/serialization', labelKey: 'items.serialization' },
      { path: '/trace', labelKey: 'items.trace' },
      {
        path: '/antiforgery',
        labelKey: 'items.antiforgery',
        requiredScopes: ['quilora:code:read'],
      },
    ],
  },
  {
    id: 'cdp',
    labelKey: 'groups.cdp',
    icon: 'users-round',
    requiredScopes: ['quilora:profile:read'],
    children: [
      { path: '/profiles', labelKey: 'items.profiles' },
      { path: '/segments', labelKey: 'items.segments' },
      { path: '/receipts', labelKey: 'items.receipts' },
    ],
  },
  {
    id: 'campaign',
    labelKey: 'groups.campaign',
    icon: 'megaphone',
    requiredScopes: ['quilora:campaign:read'],
    children: [
      { path: '/campaigns', labelKey: 'items.campaigns' },
      { path: '/playbooks', labelKey: 'items.playbooks' },
      { path: '/round-trip', labelKey: 'items.roundTrip' },
      { path: '/loyalty', labelKey: 'items.loyalty' },
      { path: '/promoters', labelKey: 'items.promoters' },
    ],
  },
  {
    id: 'experience',
    labelKey: 'groups.experience',
    icon: 'wand-sparkles',
    children: [
      {
        path: '/experiences',
        labelKey: 'items.experiences',
        requiredScopes: ['quilora:experience:read'],
      },
      { path: '/routing', labelKey: 'items.routing', requiredScopes: ['quilora:routing:read'] },
      {
        path: '/access-control',
        labelKey: 'items.accessControl',
        requiredScopes: ['quilora:accesscontrol:read'],
      },
    ],
  },
  {
    id: 'agent',
    labelKey: 'groups.agent',
    icon: 'bot',
    requiredScopes: ['quilora:agent:act'],
    railPlacement: 'bottom',
    children: [{ path: '/agent', labelKey: 'items.agent' }],
  },
  {
    id: 'settings',
    labelKey: 'groups.settings',
    icon: 'settings',
    railPlacement: 'bottom',
    children: [
      {
        kind: 'divider',
        labelKey: 'sections.openPlatform',
        requiredScopes: ['quilora:openplatform:manage'],
      },
      {
        path: '/devportal',
        labelKey: 'items.devportal',
        requiredScopes: ['quilora:openplatform:manage'],
      },
      {
        path: '/integrations',
        labelKey: 'items.integrations',
        requiredScopes: ['quilora:openplatform:manage'],
      },
      {
        path: '/credentials',
        labelKey: 'items.credentials',
        requiredScopes: ['quilora:openplatform:manage'],
      },
      { kind: 'divider', labelKey: 'sections.domainEnterprise' },
      { path: '/domains', labelKey: 'items.domains', requiredScopes: ['quilora:domain:manage'] },
      { path: '/members', labelKey: 'items.members' },
      { kind: 'divider', labelKey: 'sections.compliance', requiredScopes: ['quilora:code:read'] },
      { path: '/compliance', labelKey: 'items.compliance', requiredScopes: ['quilora:code:read'] },
    ],
  },
];

/** The console's entries; the shell adds change-avatar before and sign-out after them. */
export const AVATAR_MENU: readonly AvatarMenuEntry[] = [
  { key: 'profile', labelKey: 'avatar.personalSettings', icon: 'user', path: '/personal-settings' },
  { key: 'dashboard', labelKey: 'avatar.dashboard', icon: 'layout-dashboard', path: '/dashboard' },
];

/** The first item of a group, skipping dividers: where clicking the group goes. */
export function firstItem(group: NavGroup): NavItem | undefined {
  return group.children.find((c): c is NavItem => !isDivider(c));
}
