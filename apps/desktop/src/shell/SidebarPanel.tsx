import type { ReactElement } from 'react';
import type { NavGroup } from '@/navigation/model';
import { itemMatchesExactly, itemsOf } from './navRules';
import type { ShellPalette } from './palette';

/** The active group's items in a fixed panel, for the sidebar mode. */
export function SidebarPanel({
  group,
  orgName,
  palette,
  location,
  t,
  onNavigate,
}: {
  group: NavGroup;
  orgName: string;
  palette: ShellPalette;
  location: { pathname: string; search: string };
  t: (key: string) => string;
  onNavigate: (path: string) => void;
}): ReactElement {
  return (
    <aside
      aria-label={t(group.labelKey)}
      className="flex w-[200px] shrink-0 flex-col"
      style={{ background: palette.panel, borderRight: `1px solid ${palette.border}` }}
    >
      <div
        className="flex h-[72px] items-center px-4 text-base font-semibold"
        style={{ color: palette.heading }}
      >
        {t(group.labelKey)}
      </div>
      <ul className="flex-1 overflow-y-auto px-2">
        {itemsOf(group).map((item) => {
          const current = itemMatchesExactly(item, location);
          return (
            <li key={item.path}>
              <a
                href={item.path}
                aria-current={current ? 'page' : undefined}
                onClick={(e) => {
                  e.preventDefault();
                  onNavigate(item.path);
                }}
                className="flex h-8 items-center rounded-md px-2 text-sm"
                style={
                  current
                    ? { background: palette.itemActiveBg, color: palette.itemActiveText }
                    : undefined
                }
              >
                {t(item.labelKey)}
              </a>
            </li>
          );
        })}
      </ul>
      {orgName && (
        <div className="truncate px-4 py-3 text-xs" style={{ color: palette.muted }}>
          {orgName}
        </div>
      )}
    </aside>
  );
}
