import { Trash2 } from 'lucide-react';
import type { ReactElement } from 'react';
import { categoryOf } from './categories';
import type { NotificationCategory } from './categories';
import { relativeTime } from './format';
import type { Notification } from './types';

export function dotColour(n: Notification, accent: string): string {
  if (n.severity === 'critical') return '#ef4444';
  if (n.severity === 'warning') return '#f59e0b';
  return accent;
}

export function CategoryTag({
  n,
  categories,
  t,
}: {
  n: Notification;
  categories: readonly NotificationCategory[];
  t: (key: string, fallback: string) => string;
}): ReactElement | null {
  const category = categoryOf(n, categories);
  if (!category) return null;
  return (
    <span
      className="shrink-0 rounded px-1.5 text-[11px] leading-[18px]"
      style={{ color: category.color, background: category.background }}
    >
      {t(category.labelKey, category.fallback)}
    </span>
  );
}

export interface NotificationRowProps {
  n: Notification;
  now: number;
  accent: string;
  categories: readonly NotificationCategory[];
  t: (key: string, fallback: string) => string;
  selected?: boolean;
  onOpen: (n: Notification) => void;
  onDelete?: (n: Notification) => void;
}

export function NotificationRow(props: NotificationRowProps): ReactElement {
  const { n, now, accent, categories, t } = props;
  return (
    <li
      className="group relative flex items-start gap-2 rounded-lg px-3 py-2 hover:bg-[var(--color-default-100,#f3f4f6)]"
      style={props.selected ? { background: 'var(--color-default-100, #f3f4f6)' } : undefined}
    >
      <span
        aria-hidden="true"
        className="mt-1.5 h-2 w-2 shrink-0 rounded-full"
        style={{ background: n.isRead ? 'transparent' : dotColour(n, accent) }}
      />
      <button
        type="button"
        onClick={() => {
          props.onOpen(n);
        }}
        aria-current={props.selected ? 'true' : undefined}
        className="flex min-w-0 flex-1 flex-col gap-0.5 text-left"
      >
        <span className="flex items-center gap-1.5">
          <span className={`min-w-0 flex-1 truncate text-sm ${n.isRead ? '' : 'font-semibold'}`}>
            {n.isRead ? null : <span className="sr-only">未读 </span>}
            {n.title}
          </span>
          <CategoryTag n={n} categories={categories} t={t} />
        </span>
        <span className="line-clamp-2 text-xs text-[var(--color-default-600,#4b5563)]">
          {n.body}
        </span>
        <span className="text-[11px] text-[var(--color-default-500,#6b7280)]">
          {relativeTime(n.createdAt, now)}
        </span>
      </button>
      {props.onDelete && (
        <button
          type="button"
          aria-label={`删除 ${n.title}`}
          onClick={() => props.onDelete?.(n)}
          className="absolute top-2 right-2 rounded p-1 opacity-0 group-hover:opacity-100 focus:opacity-100"
        >
          <Trash2 size={14} aria-hidden="true" />
        </button>
      )}
    </li>
  );
}

export interface NotificationListProps extends Omit<NotificationRowProps, 'n' | 'selected'> {
  items: readonly Notification[];
  /** The list's accessible name. */
  label: string;
  selectedId?: string | null;
}

/** The rows of the pop-over and of the centre, or the empty note. */
export function NotificationList(props: NotificationListProps): ReactElement {
  const { items, label, selectedId, ...row } = props;
  if (items.length === 0) {
    return (
      <p className="py-8 text-center text-sm text-[var(--color-default-500,#6b7280)]">暂无消息</p>
    );
  }
  return (
    <ul aria-label={label}>
      {items.map((n) => (
        <NotificationRow key={n.id} {...row} n={n} selected={n.id === selectedId} />
      ))}
    </ul>
  );
}
