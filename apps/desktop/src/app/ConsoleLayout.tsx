import { Button } from '@heroui/react';
import { LogOut } from 'lucide-react';
import { useMemo, useState } from 'react';
import type { ReactElement } from 'react';
import toast from 'react-hot-toast';
import { useTranslation } from 'react-i18next';
import { Link, NavLink, Outlet, useLocation } from 'react-router';
import logo from '@/assets/logo.svg';
import { filterNavigation, useScopeContext } from '@/auth/scopes';
import { navIcon } from '@/navigation/icons';
import { NAV_GROUPS, firstItem, isDivider } from '@/navigation/model';
import type { NavGroup, NavItem } from '@/navigation/model';
import { signOut } from '@/session/lifecycle';

function pathOf(item: NavItem): string {
  return item.path.split('?')[0] ?? item.path;
}

/** The group owning the location: an item with the same path, else a path prefix. */
export function activeGroupOf(groups: readonly NavGroup[], pathname: string): NavGroup | undefined {
  const items = (g: NavGroup): NavItem[] => g.children.filter((c): c is NavItem => !isDivider(c));
  return (
    groups.find((g) => items(g).some((i) => pathOf(i) === pathname)) ??
    groups.find((g) =>
      items(g).some((i) => pathOf(i) !== '/' && pathname.startsWith(`${pathOf(i)}/`)),
    )
  );
}

/**
 * The signed-in frame for now: a rail of the groups the user's scopes allow,
 * the active group's entries above the page, and sign-out.
 */
export function ConsoleLayout(): ReactElement {
  const { t } = useTranslation('nav');
  const scopeContext = useScopeContext();
  const groups = useMemo(
    () => filterNavigation(NAV_GROUPS, (...scopes) => scopeContext.hasAny(...scopes)),
    [scopeContext],
  );
  const location = useLocation();
  const active = activeGroupOf(groups, location.pathname);
  const [signingOut, setSigningOut] = useState(false);
  const top = groups.filter((g) => g.railPlacement !== 'bottom');
  const bottomStart = groups.findIndex((g) => g.railPlacement === 'bottom');
  const bottom = bottomStart >= 0 ? groups.slice(bottomStart) : [];
  const upper = bottomStart >= 0 ? groups.slice(0, bottomStart) : top;

  const leave = (): void => {
    setSigningOut(true);
    signOut({ redirectTo: '/' }).catch((e: unknown) => {
      setSigningOut(false);
      const message = e instanceof Error ? e.message : String(e);
      toast.error(`退出失败，请重试: ${message}`);
    });
  };

  const railButton = (g: NavGroup): ReactElement | null => {
    const target = firstItem(g);
    if (!target) return null;
    const Icon = navIcon(g.icon);
    const isActive = active?.id === g.id;
    return (
      <li key={g.id}>
        <Link
          to={target.path}
          aria-current={isActive ? 'page' : undefined}
          className={`flex h-14 w-14 flex-col items-center justify-center gap-0.5 rounded-xl text-[11px] ${
            isActive
              ? 'bg-accent text-accent-foreground'
              : 'text-foreground/80 hover:bg-default hover:text-foreground'
          }`}
        >
          <Icon size={20} aria-hidden="true" />
          <span>{t(g.labelKey)}</span>
        </Link>
      </li>
    );
  };

  const items = active?.children ?? [];
  return (
    <div className="flex h-screen bg-background text-foreground">
      <nav
        aria-label="主导航"
        className="flex w-[72px] shrink-0 flex-col items-center gap-2 border-r border-separator bg-surface-secondary py-3"
      >
        <Link to="/" aria-label="回到主页" className="mb-2 rounded-xl">
          <img src={logo} alt="" width={32} height={32} />
        </Link>
        <ul className="flex flex-col items-center gap-1">{upper.map(railButton)}</ul>
        <div className="flex-1" />
        {bottom.length > 0 && (
          <>
            <span aria-hidden="true" className="h-0.5 w-7 rounded bg-accent" />
            <ul className="flex flex-col items-center gap-1">{bottom.map(railButton)}</ul>
          </>
        )}
        <Button
          isIconOnly
          variant="ghost"
          aria-label="退出登录"
          isDisabled={signingOut}
          onPress={leave}
          className="mt-2"
        >
          <LogOut size={18} aria-hidden="true" />
        </Button>
      </nav>
      <div className="flex min-w-0 flex-1 flex-col">
        <header className="flex h-14 shrink-0 items-center gap-4 border-b border-separator bg-surface px-6">
          <span className="border-l-[3px] border-l-accent pl-2 font-bold">Orvane Quilora</span>
          {items.length > 1 && (
            <nav
              aria-label={t(active?.labelKey ?? '')}
              className="flex min-w-0 items-center gap-1 overflow-x-auto"
            >
              {items.map((c, i) =>
                isDivider(c) ? (
                  <span key={`d-${i}`} aria-hidden="true" className="mx-1 h-4 w-px bg-separator" />
                ) : (
                  <NavLink
                    key={c.path}
                    to={c.path}
                    end
                    className={({ isActive }) =>
                      `rounded-md px-2.5 py-1 text-sm whitespace-nowrap ${
                        isActive ? 'bg-default font-semibold' : 'hover:bg-default'
                      }`
                    }
                  >
                    {t(c.labelKey)}
                  </NavLink>
                ),
              )}
            </nav>
          )}
        </header>
        <main className="min-h-0 flex-1 overflow-auto p-6">
          <Outlet />
        </main>
      </div>
    </div>
  );
}
