import { useCallback, useMemo, useState } from 'react';
import type { ReactElement } from 'react';
import type { ShellConfig } from '../config';
import { NotificationBell } from './NotificationBell';
import { NotificationCentre } from './NotificationCentre';
import { NotificationToasts } from './NotificationToasts';
import { mergeCategories } from './categories';
import type { Notification, NotificationAdapter } from './types';
import { useNotificationFeed } from './useNotificationFeed';

/** The bell, its toasts and the centre, for as long as the shell lives. */
export function NotificationArea({
  adapter,
  config,
  accent,
  t,
  onNavigate,
}: {
  adapter: NotificationAdapter;
  config: ShellConfig;
  accent: string;
  t: (key: string, fallback?: string) => string;
  onNavigate: (path: string) => void;
}): ReactElement {
  const feed = useNotificationFeed(adapter);
  const categories = useMemo(
    () => mergeCategories(config.notifications?.categories),
    [config.notifications?.categories],
  );
  const [centre, setCentre] = useState<{
    open: boolean;
    initial: Notification | null;
    key: number;
  }>({
    open: false,
    initial: null,
    key: 0,
  });
  const translate = useCallback((key: string, fallback: string) => t(key, fallback), [t]);
  const closeCentre = useCallback(() => {
    setCentre((c) => ({ ...c, open: false }));
  }, []);
  const openCentre = useCallback(
    (n?: Notification) => {
      const { onViewAll } = config.notifications ?? {};
      if (!n && onViewAll) {
        onViewAll();
        return;
      }
      setCentre((c) => ({ open: true, initial: n ?? null, key: c.key + 1 }));
    },
    [config.notifications],
  );
  return (
    <>
      <NotificationBell
        feed={feed}
        accent={accent}
        categories={categories}
        t={translate}
        onOpenCentre={openCentre}
      />
      <NotificationToasts
        toasts={feed.toasts}
        accent={accent}
        onOpen={(n, markRead) => {
          feed.dismissToast(n.id);
          if (markRead) feed.markRead(n);
          openCentre(markRead ? { ...n, isRead: true } : n);
        }}
      />
      <NotificationCentre
        key={centre.key}
        isOpen={centre.open}
        initial={centre.initial}
        adapter={adapter}
        feed={feed}
        accent={accent}
        categories={categories}
        t={translate}
        {...(config.notifications?.onAction ? { onAction: config.notifications.onAction } : {})}
        onNavigate={onNavigate}
        onClose={closeCentre}
      />
    </>
  );
}
