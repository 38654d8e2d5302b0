import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { errorMessage } from '@/api/errors';
import type { ReactElement } from 'react';
import toast, { Toaster } from 'react-hot-toast';
import { useTranslation } from 'react-i18next';
import { Outlet, useLocation, useNavigate } from 'react-router';
import { filterAvatarEntries } from '@/auth/scopes';
import type { AvatarMenuEntry, NavGroup } from '@/navigation/model';
import { firstItem } from '@/navigation/model';
import { AvatarEditor } from './AvatarEditor';
import { AvatarMenu } from './AvatarMenu';
import { Breadcrumbs } from './Breadcrumbs';
import type { ShellConfig } from './config';
import { GroupPopover } from './GroupPopover';
import { shownName } from './identity';
import type { Me } from './identity';
import { activeGroup, breadcrumbs, filterNavigation, opensPanel } from './navRules';
import { NotificationArea } from './notifications/NotificationArea';
import { shellPalette } from './palette';
import type { ShellPalette } from './palette';
import { Rail } from './Rail';
import { EnsureThemePreference } from './theme/ThemePreferenceProvider';
import { ThemeSwitch } from './ThemeSwitch';
import { UpdatePill, useUpdateNotice } from './UpdatePill';
import { usePopover } from './usePopover';

export { HOVER_CLOSE_MS, HOVER_OPEN_MS } from './usePopover';

type Translate = (key: string, fallback?: string) => string;

function useTranslate(ns: string): Translate {
  const { t, i18n } = useTranslation(ns);
  return useCallback(
    (key: string, fallback?: string) => {
      const text = i18n.isInitialized
        ? t(key, { defaultValue: fallback ?? key })
        : (fallback ?? key);
      return typeof text === 'string' && text !== '' ? text : (fallback ?? key);
    },
    [t, i18n],
  );
}

/** Bumps whenever the configured authentication reports a change. */
function useAuthVersion(config: ShellConfig): number {
  const version = useRef(0);
  const { onAuthChanged } = config.auth;
  const subscribe = useCallback(
    (notify: () => void) =>
      onAuthChanged(() => {
        version.current += 1;
        notify();
      }),
    [onAuthChanged],
  );
  return useSyncExternalStore(
    subscribe,
    () => version.current,
    () => 0,
  );
}

function useIdentity(config: ShellConfig, authVersion: number): [Me | null, (url: string) => void] {
  const [me, setMe] = useState<Me | null>(null);
  const { identityApi } = config;
  useEffect(() => {
    if (!identityApi) return undefined;
    let alive = true;
    identityApi
      .getMe()
      .then((answer) => {
        if (alive) setMe(answer);
      })
      .catch(() => undefined);
    return () => {
      alive = false;
    };
  }, [identityApi, authVersion]);
  const setAvatar = useCallback((avatarUrl: string) => {
    setMe((m) => ({ ...(m ?? {}), avatarUrl }));
  }, []);
  return [me, setAvatar];
}

function Frame({ config }: { config: ShellConfig }): ReactElement {
  const t = useTranslate(config.i18nNs ?? 'nav');
  const navigate = useNavigate();
  const routerLocation = useLocation();
  const location = { pathname: routerLocation.pathname, search: routerLocation.search };
  const authVersion = useAuthVersion(config);
  const palette: ShellPalette = useMemo(() => shellPalette(config.brand), [config.brand]);
  const { hasAnyScope, getUser, logout } = config.auth;

  const groups = useMemo(
    () => filterNavigation(config.navGroups, hasAnyScope),
    // the scopes live outside React: recompute on every authentication change
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [config.navGroups, hasAnyScope, authVersion],
  );
  const avatarEntries = useMemo(
    () => filterAvatarEntries(config.avatarMenu ?? [], hasAnyScope),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [config.avatarMenu, hasAnyScope, authVersion],
  );
  const active = activeGroup(groups, location);
  const crumbs = breadcrumbs(groups, location, (k) => t(k));
  const popover = usePopover();
  const [me, setAvatar] = useIdentity(config, authVersion);
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const user = useMemo(() => getUser(), [getUser, authVersion]);
  const name = shownName(me, user);
  const [editor, setEditor] = useState({ open: false, key: 0 });
  const notice = useUpdateNotice(config.updates);
  const go = useCallback(
    (path: string) => {
      void navigate(path);
    },
    [navigate],
  );

  const onGroupClick = (group: NavGroup, byKeyboard: boolean): void => {
    popover.cancel();
    if (opensPanel(group)) {
      const button = document.querySelector<HTMLElement>(`[data-group="${group.id}"]`);
      if (button) popover.openAt(group, button);
      // Keyboard users land in the pop-over, which follows the rail in tab order.
      if (byKeyboard) {
        requestAnimationFrame(() => {
          document.querySelector<HTMLElement>('[data-testid="rail-popover"] a')?.focus();
        });
      }
    } else {
      popover.close();
    }
    const target = firstItem(group);
    if (target) go(target.path);
  };

  const onLogout = (): void => {
    const fail = (message: string): void => {
      toast.error(`退出失败，请重试: ${message}`);
    };
    logout().then(
      (answer) => {
        if (answer === false) fail('退出未完成');
      },
      (e: unknown) => {
        fail(errorMessage(e));
      },
    );
  };

  const accent = palette.accent;

  return (
    <div
      className="flex h-screen overflow-hidden"
      style={{ background: palette.content, color: palette.body }}
    >
      <Rail
        appName={config.brand.appName}
        logo={config.brand.logo}
        groups={groups}
        activeId={active?.id}
        palette={palette}
        t={(k) => t(k)}
        onHome={() => {
          go('/');
        }}
        onGroupClick={onGroupClick}
        onGroupEnter={(group, button) => {
          popover.hoverButton(group, button);
        }}
        onGroupLeave={() => {
          popover.scheduleClose();
        }}
        avatar={
          <AvatarMenu
            name={name}
            avatarUrl={me?.avatarUrl ?? null}
            palette={palette}
            entries={avatarEntries}
            canChangeAvatar={config.identityApi !== undefined}
            t={t}
            onChangeAvatar={() => {
              setEditor((e) => ({ open: true, key: e.key + 1 }));
            }}
            onEntry={(entry: AvatarMenuEntry) => {
              go(entry.path);
            }}
            onLogout={onLogout}
          />
        }
      />
      <GroupPopover
        group={popover.state.group}
        anchor={popover.state.anchor}
        location={location}
        palette={palette}
        t={(k) => t(k)}
        onNavigate={(path) => {
          popover.close();
          go(path);
        }}
        onPointerEnter={popover.keepOpen}
        onPointerLeave={popover.scheduleClose}
      />
      <div className="flex min-w-0 flex-1 flex-col">
        <header
          className="flex h-14 shrink-0 items-center gap-3 px-6"
          style={{ background: palette.panel, borderBottom: `1px solid ${palette.border}` }}
        >
          {config.brand.productTheme && (
            <span
              className="shrink-0 pl-2 font-bold"
              style={{ borderLeft: '3px solid var(--product-identity)', color: palette.heading }}
            >
              {config.brand.appName}
            </span>
          )}
          <Breadcrumbs crumbs={crumbs} palette={palette} onNavigate={go} />
          <span className="flex-1" />
          {config.updates && notice && (
            <UpdatePill updates={config.updates} notice={notice} accent={accent} />
          )}
          {config.notifications && (
            <NotificationArea
              adapter={config.notifications.adapter}
              config={config}
              accent={accent}
              t={t}
              onNavigate={go}
            />
          )}
          <ThemeSwitch accent={accent} />
        </header>
        <main className="min-h-0 flex-1 overflow-auto p-6" style={{ background: palette.content }}>
          <Outlet />
        </main>
      </div>
      {config.identityApi && (
        <AvatarEditor
          key={editor.key}
          isOpen={editor.open}
          name={name}
          currentUrl={me?.avatarUrl ?? null}
          gradient={palette.avatarGradient}
          accent={accent}
          identityApi={config.identityApi}
          onClose={() => {
            setEditor((e) => ({ ...e, open: false }));
          }}
          onSaved={setAvatar}
        />
      )}
      {/* Only the layout raises toasts; the login page does not load them. */}
      <Toaster position="top-right" toastOptions={{ duration: 3000 }} />
    </div>
  );
}

/** The frame around every signed-in page, configured by the console. */
export function ShellLayout({ config }: { config: ShellConfig }): ReactElement {
  return (
    <EnsureThemePreference>
      <Frame config={config} />
    </EnsureThemePreference>
  );
}
