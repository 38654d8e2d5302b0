// What the console hands the layout shell.

import type { AvatarMenuEntry, NavGroup } from '@/navigation/model';
import type { IdentityApi, ShellUser } from './identity';
import type { NotificationCategory } from './notifications/categories';
import type { Notification, NotificationAdapter } from './notifications/types';
import type { UpdateTier } from './updates';

export interface ShellBrand {
  /** A product theme id; its colours replace the gradient and panel colours below. */
  productTheme?: string;
  appName: string;
  logo: string;
  gradient: readonly [string, string];
  panelBg: string;
  panelActive: { bg: string; text: string; bar: string };
}

export interface ShellAuth {
  onAuthChanged: (listener: () => void) => () => void;
  getUser: () => ShellUser | null;
  getSelectedOrgId: () => string | null;
  /** False (or a rejection) means the user is still signed in. */
  logout: () => Promise<boolean | undefined>;
  hasAnyScope: (...scopes: string[]) => boolean;
}

export interface ShellNotifications {
  adapter: NotificationAdapter;
  categories?: readonly NotificationCategory[];
  onViewAll?: () => void;
  onAction?: (n: Notification) => void;
}

export interface ShellUpdates {
  productId: string;
  /** The API base; the release train lives under its origin. */
  apiBase: string;
  getAccessToken: () => string | null;
  channel?: string;
  getInstalledVersion?: () => Promise<string | null>;
  onUpgrade?: (args: {
    productId: string;
    tier: UpdateTier;
    version: string;
  }) => void | Promise<void>;
}

export interface ShellConfig {
  brand: ShellBrand;
  navGroups: readonly NavGroup[];
  avatarMenu?: readonly AvatarMenuEntry[];
  auth: ShellAuth;
  i18nNs?: string;
  notifications?: ShellNotifications;
  identityApi?: IdentityApi;
  updates?: ShellUpdates;
}
