import type { ReactElement } from 'react';
import type { Notification } from './types';

export function toastBorder(n: Notification, accent: string): string {
  if (n.severity === 'critical') return '#dc2626';
  if (n.severity === 'warning') return '#ea580c';
  return accent;
}

export interface NotificationToastsProps {
  toasts: readonly Notification[];
  accent: string;
  /** Opens the centre on `n`; `markRead` says whether it was a click. */
  onOpen: (n: Notification, markRead: boolean) => void;
}

export function NotificationToasts({
  toasts,
  accent,
  onOpen,
}: NotificationToastsProps): ReactElement {
  return (
    <div
      aria-live="polite"
      className="pointer-events-none fixed top-14 right-4 z-[60] flex w-[320px] flex-col gap-2"
    >
      {toasts.map((n) => (
        <div
          key={n.id}
          role="button"
          tabIndex={0}
          data-testid="notification-toast"
          aria-label={`${n.title}：${n.body}`}
          onClick={() => {
            onOpen(n, true);
          }}
          onKeyDown={(e) => {
            if (e.key === 'Enter' || e.key === ' ') {
              e.preventDefault();
              onOpen(n, false);
            }
          }}
          className="pointer-events-auto cursor-pointer rounded-lg px-3 py-2 shadow-lg"
          style={{
            background: 'var(--color-content1, #ffffff)',
            color: 'var(--color-foreground, #111827)',
            borderLeft: `4px solid ${toastBorder(n, accent)}`,
          }}
        >
          <p className="truncate text-sm font-semibold">{n.title}</p>
          <p className="line-clamp-2 text-xs text-[var(--color-default-600,#4b5563)]">{n.body}</p>
        </div>
      ))}
    </div>
  );
}
