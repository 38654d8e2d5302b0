import type { ReactElement } from 'react';
import { backendOrigin, consoleApiClient, resolveApiBase } from '@/api/client';
import { PRODUCT_ID } from '@/api/product';
import logo from '@/assets/logo.svg';
import { hasAnyScope } from '@/auth/scopes';
import { AVATAR_MENU, NAV_GROUPS } from '@/navigation/model';
import { appVersion } from '@/platform/shell';
import { signOut } from '@/session/lifecycle';
import {
  currentAccessToken,
  currentOrgId,
  isSignedIn,
  onTokensChanged,
  readDisplayName,
} from '@/session/tokens';
import type { ShellBrand, ShellConfig } from './config';
import { createIdentityApi, userFromDisplayName } from './identity';
import { createNotificationAdapter } from './notifications/adapter';
import { ShellLayout } from './ShellLayout';
import './kit.css';

export const QUILORA_BRAND: ShellBrand = {
  productTheme: PRODUCT_ID,
  appName: 'Orvane Quilora',
  logo,
  gradient: ['#EC4899', '#DB2777'],
  panelBg: '#FDF2F8',
  panelActive: { bg: '#FCE7F3', text: '#BE185D', bar: '#DB2777' },
};

let cached: ShellConfig | undefined;

/** The console's shell configuration; made once, since every part reads the session live. */
export function consoleShellConfig(): ShellConfig {
  if (cached) return cached;
  const apiBase = resolveApiBase();
  const origin = backendOrigin(apiBase);
  const request = consoleApiClient(origin);
  cached = {
    brand: QUILORA_BRAND,
    navGroups: NAV_GROUPS,
    avatarMenu: AVATAR_MENU,
    auth: {
      onAuthChanged: (listener) =>
        onTokensChanged(() => {
          listener();
        }),
      getUser: () => userFromDisplayName(isSignedIn(), readDisplayName()),
      getSelectedOrgId: currentOrgId,
      logout: async () => {
        await signOut({ redirectTo: '/' });
        return true;
      },
      hasAnyScope,
    },
    i18nNs: 'nav',
    notifications: {
      adapter: createNotificationAdapter({ request, origin, getAccessToken: currentAccessToken }),
    },
    identityApi: createIdentityApi(request),
    updates: {
      productId: PRODUCT_ID,
      apiBase,
      getAccessToken: currentAccessToken,
      getInstalledVersion: appVersion,
    },
  };
  return cached;
}

/** The layout route's element: the shell around the matched page. */
export function ConsoleShell(): ReactElement {
  return <ShellLayout config={consoleShellConfig()} />;
}
