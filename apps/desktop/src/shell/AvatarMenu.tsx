import { ImageUp, LogOut } from 'lucide-react';
import { useEffect, useId, useRef, useState } from 'react';
import type { KeyboardEvent, ReactElement } from 'react';
import { navIcon } from '@/navigation/icons';
import type { AvatarMenuEntry } from '@/navigation/model';
import { Avatar } from './Avatar';
import { withVars } from './palette';
import type { ShellPalette } from './palette';

export interface AvatarMenuProps {
  name: string;
  avatarUrl: string | null;
  palette: ShellPalette;
  entries: readonly AvatarMenuEntry[];
  canChangeAvatar: boolean;
  t: (key: string, fallback?: string) => string;
  onChangeAvatar: () => void;
  onEntry: (entry: AvatarMenuEntry) => void;
  onLogout: () => void;
}

interface MenuRow {
  key: string;
  label: string;
  icon: ReactElement;
  danger?: boolean;
  run: () => void;
}

export function AvatarMenu(props: AvatarMenuProps): ReactElement {
  const { name, avatarUrl, palette, t } = props;
  const [open, setOpen] = useState(false);
  const trigger = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const menuId = useId();

  const rows: MenuRow[] = [
    ...(props.canChangeAvatar
      ? [
          {
            key: 'change-avatar',
            label: t('avatar.change', '更换头像'),
            icon: <ImageUp size={15} aria-hidden="true" />,
            run: props.onChangeAvatar,
          },
        ]
      : []),
    ...props.entries.map((entry) => {
      const Icon = navIcon(entry.icon);
      return {
        key: entry.key,
        label: t(entry.labelKey),
        icon: <Icon size={15} aria-hidden="true" />,
        run: () => {
          props.onEntry(entry);
        },
      };
    }),
    {
      key: 'logout',
      label: t('logout', '退出登录'),
      icon: <LogOut size={15} aria-hidden="true" />,
      danger: true,
      run: props.onLogout,
    },
  ];

  useEffect(() => {
    if (!open) return undefined;
    menu.current?.querySelector<HTMLElement>('[role="menuitem"]')?.focus();
    const onDown = (e: PointerEvent): void => {
      const target = e.target as Node;
      if (!menu.current?.contains(target) && !trigger.current?.contains(target)) setOpen(false);
    };
    document.addEventListener('pointerdown', onDown);
    return () => {
      document.removeEventListener('pointerdown', onDown);
    };
  }, [open]);

  const close = (refocus: boolean): void => {
    setOpen(false);
    if (refocus) trigger.current?.focus();
  };

  const onMenuKey = (e: KeyboardEvent): void => {
    const items = [...(menu.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? [])];
    const at = items.indexOf(document.activeElement as HTMLElement);
    const move = (to: number): void => {
      e.preventDefault();
      items[(to + items.length) % items.length]?.focus();
    };
    if (e.key === 'Escape') {
      e.preventDefault();
      close(true);
    } else if (e.key === 'ArrowDown') move(at + 1);
    else if (e.key === 'ArrowUp') move(at - 1);
    else if (e.key === 'Home') move(0);
    else if (e.key === 'End') move(items.length - 1);
    else if (e.key === 'Tab') close(false);
  };

  return (
    <div className="relative">
      <button
        ref={trigger}
        type="button"
        aria-label={name}
        title={name}
        aria-haspopup="menu"
        aria-expanded={open}
        aria-controls={open ? menuId : undefined}
        onClick={() => {
          setOpen((o) => !o);
        }}
        className="flex h-9 w-9 items-center justify-center rounded-full"
      >
        <Avatar name={name} url={avatarUrl} size={36} gradient={palette.avatarGradient} />
      </button>
      {open && (
        <div
          ref={menu}
          id={menuId}
          role="menu"
          aria-label="用户菜单"
          onKeyDown={onMenuKey}
          className="fixed bottom-3 left-[78px] z-50 w-48 rounded-xl p-1.5 shadow-lg"
          style={{
            background: palette.panel,
            border: `1px solid ${palette.border}`,
            color: palette.body,
          }}
        >
          <div
            className="truncate px-2 py-1.5 text-sm font-semibold"
            style={{ color: palette.heading }}
          >
            {name}
          </div>
          {rows.map((row) => (
            <button
              key={row.key}
              type="button"
              role="menuitem"
              tabIndex={-1}
              onClick={() => {
                close(false);
                row.run();
              }}
              className="flex h-8 w-full items-center gap-2 rounded-md px-2 text-left text-[13px] hover:bg-[var(--shell-hover)] focus:bg-[var(--shell-hover)]"
              style={withVars(
                { '--shell-hover': palette.hover },
                row.danger ? { color: 'var(--color-danger, #dc2626)' } : {},
              )}
            >
              {row.icon}
              {row.label}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
