import { Bell } from 'lucide-react';
import { useEffect, useId, useRef, useState } from 'react';
import type { ReactElement } from 'react';
import { NotificationList } from './NotificationRow';
import type { NotificationCategory } from './categories';
import { badgeText } from './format';
import { isAlert } from './types';
import type { Notification } from './types';
import type { NotificationFeed } from './useNotificationFeed';
import { useNow } from './useNow';
import { ACCENT_TEXT } from '../palette';

export interface NotificationBellProps {
  feed: NotificationFeed;
  accent: string;
  categories: readonly NotificationCategory[];
  t: (key: string, fallback: string) => string;
  /** Opens the centre, on one notification or on the list. */
  onOpenCentre: (n?: Notification) => void;
}

type Tab = 'all' | 'alerts';

export function NotificationBell(props: NotificationBellProps): ReactElement {
  const { feed, accent, categories, t } = props;
  const [open, setOpen] = useState(false);
  const [tab, setTab] = useState<Tab>('all');
  const box = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const now = useNow();
  const countId = useId();

  useEffect(() => {
    if (!open) return undefined;
    const onDown = (e: PointerEvent): void => {
      if (!box.current?.contains(e.target as Node)) setOpen(false);
    };
    const onKey = (e: KeyboardEvent): void => {
      if (e.key === 'Escape') {
        setOpen(false);
        button.current?.focus();
      }
    };
    document.addEventListener('pointerdown', onDown);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('pointerdown', onDown);
      document.removeEventListener('keydown', onKey);
    };
  }, [open]);

  const hasAlerts = feed.items.some(isAlert);
  const shown = hasAlerts && tab === 'alerts' ? feed.items.filter(isAlert) : feed.items;
  const openCentre = (n?: Notification): void => {
    setOpen(false);
    props.onOpenCentre(n);
  };

  return (
    <div ref={box} className="relative">
      <button
        ref={button}
        type="button"
        aria-label="通知"
        aria-describedby={feed.count > 0 ? countId : undefined}
        aria-haspopup="dialog"
        aria-expanded={open}
        onClick={() => {
          if (!open) {
            setTab('all');
            void feed.loadList();
          }
          setOpen(!open);
        }}
        className="relative flex h-8 w-8 items-center justify-center rounded-md hover:bg-[var(--color-default-100,#f3f4f6)]"
      >
        <Bell size={18} aria-hidden="true" />
      </button>
      {/* Beside the button rather than in it, so the button's name stays "通知". */}
      {feed.count > 0 && (
        <span
          data-testid="bell-badge"
          aria-hidden="true"
          className="pointer-events-none absolute -top-0.5 -right-0.5 min-w-4 rounded-full bg-red-600 px-1 text-center text-[10px] leading-4 font-semibold text-white"
        >
          {badgeText(feed.count)}
        </span>
      )}
      <span id={countId} className="sr-only">
        {`${String(feed.count)} 条未读`}
      </span>
      {open && (
        <div
          role="dialog"
          aria-label="消息"
          className="absolute top-10 right-0 z-50 w-[392px] rounded-xl shadow-xl"
          style={{
            background: 'var(--color-content1, #ffffff)',
            border: '1px solid var(--color-divider, #e5e7eb)',
          }}
        >
          <div className="flex items-center gap-2 px-4 pt-3 pb-2">
            <h2 className="text-sm font-semibold">消息</h2>
            <span
              className="text-xs text-[var(--color-default-500,#6b7280)]"
              data-testid="bell-count"
            >
              {feed.count}
            </span>
            <span className="flex-1" />
            <button
              type="button"
              onClick={() => void feed.markAllRead()}
              className="text-xs"
              style={{ color: accent }}
            >
              全部已读
            </button>
          </div>
          {hasAlerts && (
            <div role="tablist" aria-label="消息分类" className="flex gap-1 px-3 pb-1">
              {(
                [
                  ['all', '消息'],
                  ['alerts', '预警'],
                ] as const
              ).map(([value, label]) => (
                <button
                  key={value}
                  type="button"
                  role="tab"
                  aria-selected={tab === value}
                  onClick={() => {
                    setTab(value);
                  }}
                  className="rounded px-2 py-0.5 text-xs"
                  style={tab === value ? { background: accent, color: ACCENT_TEXT } : undefined}
                >
                  {label}
                </button>
              ))}
            </div>
          )}
          <div className="max-h-[392px] overflow-y-auto px-1">
            <NotificationList
              items={shown}
              label="最新消息"
              now={now}
              accent={accent}
              categories={categories}
              t={t}
              onOpen={(item) => {
                feed.markRead(item);
                openCentre(item);
              }}
            />
          </div>
          <div
            className="border-t px-4 py-2 text-right"
            style={{ borderColor: 'var(--color-divider, #e5e7eb)' }}
          >
            <button
              type="button"
              onClick={() => {
                openCentre();
              }}
              className="text-xs"
              style={{ color: accent }}
            >
              查看全部 →
            </button>
          </div>
        </div>
      )}
    </div>
  );
}
