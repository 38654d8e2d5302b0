import { ChevronRight } from 'lucide-react';
import type { ReactElement } from 'react';
import { isDivider } from '@/navigation/model';
import type { NavGroup } from '@/navigation/model';
import { itemMatchesExactly } from './navRules';
import type { PopoverAnchor, ShellLocation } from './navRules';
import { withVars } from './palette';
import type { ShellPalette } from './palette';
import './shell.css';

export const RAIL_WIDTH = 72;
const POPOVER_GAP = 6;

export interface GroupPopoverProps {
  group: NavGroup | null;
  anchor: PopoverAnchor;
  location: ShellLocation;
  palette: ShellPalette;
  t: (key: string) => string;
  onNavigate: (path: string) => void;
  onPointerEnter: () => void;
  onPointerLeave: () => void;
}

export function GroupPopover(props: GroupPopoverProps): ReactElement | null {
  const { group, anchor, location, palette, t, onNavigate, onPointerEnter, onPointerLeave } = props;
  const fromBottom = anchor.bottom !== undefined;
  if (!group) return null;
  return (
    <nav
      key={group.id}
      aria-label={t(group.labelKey)}
      data-testid="rail-popover"
      onPointerEnter={onPointerEnter}
      onPointerLeave={onPointerLeave}
      className="orvane-shell-pop fixed z-50 w-[208px] overflow-y-auto rounded-xl p-2 shadow-lg"
      style={{
        left: RAIL_WIDTH + POPOVER_GAP,
        ...(fromBottom ? { bottom: anchor.bottom } : { top: anchor.top }),
        maxHeight: '70vh',
        transformOrigin: fromBottom ? 'bottom left' : 'top left',
        background: palette.panel,
        border: `1px solid ${palette.border}`,
        color: palette.body,
      }}
    >
      <ul className="flex flex-col">
        {group.children.map((child, i) => {
          if (isDivider(child)) {
            return (
              <li
                key={`divider-${String(i)}`}
                role="presentation"
                className="px-2 pt-2 pb-1 text-[10px] font-semibold tracking-wide uppercase"
                style={{
                  color: palette.muted,
                  ...(i > 0 ? { borderTop: `1px solid ${palette.border}`, marginTop: 4 } : {}),
                }}
              >
                {child.labelKey ? t(child.labelKey) : null}
              </li>
            );
          }
          const current = itemMatchesExactly(child, location);
          return (
            <li key={child.path}>
              <a
                href={child.path}
                aria-current={current ? 'page' : undefined}
                onClick={(e) => {
                  if (e.metaKey || e.ctrlKey || e.shiftKey || e.button !== 0) return;
                  e.preventDefault();
                  onNavigate(child.path);
                }}
                className="group relative flex h-7 items-center gap-2 rounded-md px-2 text-[13px] outline-offset-0 hover:bg-[var(--shell-hover)]"
                style={withVars(
                  { '--shell-hover': palette.hover },
                  current
                    ? { background: palette.itemActiveBg, color: palette.itemActiveText }
                    : {},
                )}
              >
                {current && (
                  <span
                    aria-hidden="true"
                    className="absolute top-1 bottom-1 left-0 w-[3px] rounded"
                    style={{ background: palette.itemBar }}
                  />
                )}
                <span className="min-w-0 flex-1 truncate">{t(child.labelKey)}</span>
                {child.count !== undefined && child.count > 0 && (
                  <span className="text-[11px] tabular-nums" style={{ color: palette.muted }}>
                    {child.count}
                  </span>
                )}
                <ChevronRight
                  size={12}
                  aria-hidden="true"
                  className="opacity-0 group-hover:opacity-100"
                />
              </a>
            </li>
          );
        })}
      </ul>
    </nav>
  );
}
