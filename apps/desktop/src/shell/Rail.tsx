import type { ReactElement, ReactNode } from 'react';
import { navIcon } from '@/navigation/icons';
import type { NavGroup } from '@/navigation/model';
import { withVars } from './palette';
import type { ShellPalette } from './palette';

export interface RailProps {
  appName: string;
  logo: string;
  groups: readonly NavGroup[];
  activeId: string | undefined;
  palette: ShellPalette;
  t: (key: string) => string;
  onHome: () => void;
  /** `byKeyboard` when activated without a pointer. */
  onGroupClick: (group: NavGroup, byKeyboard: boolean) => void;
  onGroupEnter: (group: NavGroup, button: HTMLElement) => void;
  onGroupLeave: () => void;
  avatar: ReactNode;
}

export function Rail(props: RailProps): ReactElement {
  const { groups, activeId, palette, t } = props;
  const split = groups.findIndex((g) => g.railPlacement === 'bottom');
  const upper = split >= 0 ? groups.slice(0, split) : groups;
  const lower = split >= 0 ? groups.slice(split) : [];

  const button = (group: NavGroup): ReactElement => {
    const Icon = navIcon(group.icon);
    const active = group.id === activeId;
    const style = withVars(
      { '--shell-hover': palette.hover },
      active
        ? {
            background: palette.activeBg,
            color: palette.activeText,
            boxShadow: palette.activeShadow,
          }
        : { color: palette.muted },
    );
    return (
      <li key={group.id}>
        <button
          type="button"
          data-group={group.id}
          aria-current={active ? 'page' : undefined}
          onClick={(e) => {
            props.onGroupClick(group, e.detail === 0);
          }}
          onPointerEnter={(e) => {
            props.onGroupEnter(group, e.currentTarget);
          }}
          onPointerLeave={props.onGroupLeave}
          className={`relative flex h-14 w-14 flex-col items-center justify-center gap-1 rounded-xl ${
            active ? '' : 'hover:bg-[var(--shell-hover)]'
          }`}
          style={style}
        >
          <span className="relative">
            <Icon size={20} aria-hidden="true" />
            {group.badge !== undefined && group.badge > 0 && (
              <span className="absolute -top-1.5 -right-2 min-w-4 rounded-full bg-red-600 px-1 text-[10px] leading-4 text-white">
                {group.badge}
              </span>
            )}
          </span>
          <span className="text-[11px] leading-none">{t(group.labelKey)}</span>
        </button>
      </li>
    );
  };

  return (
    <nav
      aria-label="主导航"
      className="flex h-full w-[72px] shrink-0 flex-col items-center py-3"
      style={{ background: palette.rail, borderRight: `1px solid ${palette.border}` }}
    >
      <button
        type="button"
        aria-label="回到主页"
        title={props.appName}
        onClick={props.onHome}
        className="mb-3 flex h-10 w-10 items-center justify-center rounded-xl"
      >
        <img src={props.logo} alt="" width={32} height={32} />
      </button>
      <ul className="flex flex-col items-center gap-1">{upper.map(button)}</ul>
      <div className="min-h-3 flex-1" />
      {lower.length > 0 && (
        <>
          <span
            aria-hidden="true"
            className="mb-2 h-0.5 w-7 rounded"
            style={{ background: palette.rule }}
          />
          <ul className="flex flex-col items-center gap-1">{lower.map(button)}</ul>
        </>
      )}
      <div className="mt-3">{props.avatar}</div>
    </nav>
  );
}
