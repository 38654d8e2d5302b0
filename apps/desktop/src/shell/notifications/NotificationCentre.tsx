import { Modal } from '@heroui/react';
import { X } from 'lucide-react';
import { useEffect, useState } from 'react';
import type { ReactElement } from 'react';
import { CategoryTag, NotificationList, dotColour } from './NotificationRow';
import type { NotificationCategory } from './categories';
import { actionLink, detailEntries, fullDateTime } from './format';
import { CENTRE_LIST_MAX, allMarkedRead, markedRead, putAtHead, without } from './state';
import { isAlert } from './types';
import type { Notification, NotificationAdapter } from './types';
import type { NotificationFeed } from './useNotificationFeed';
import { useNow } from './useNow';
import { ACCENT_TEXT } from '../palette';

type Filter = 'all' | 'unread' | 'alerts';

export interface NotificationCentreProps {
  isOpen: boolean;
  /** The notification to show first. */
  initial: Notification | null;
  adapter: NotificationAdapter;
  feed: NotificationFeed;
  accent: string;
  categories: readonly NotificationCategory[];
  t: (key: string, fallback: string) => string;
  onAction?: (n: Notification) => void;
  onNavigate: (path: string) => void;
  onClose: () => void;
}

export function NotificationCentre(props: NotificationCentreProps): ReactElement {
  const { isOpen, adapter, feed, accent, categories, t } = props;
  // The parent gives each opening its own key: every opening starts afresh.
  const [list, setList] = useState<Notification[]>(() =>
    props.initial ? [{ ...props.initial, isRead: true }] : [],
  );
  const [loading, setLoading] = useState(true);
  const [filter, setFilter] = useState<Filter>('all');
  const [selectedId, setSelectedId] = useState<string | null>(props.initial?.id ?? null);
  const now = useNow();
  const { onLive, setCount, reconcile, markRead: feedMarkRead } = feed;

  useEffect(() => {
    if (!isOpen) return undefined;
    let alive = true;
    adapter
      .list({ limit: CENTRE_LIST_MAX })
      .then((raw) => {
        if (!alive) return;
        const answer = reconcile(raw);
        setList(answer.data);
        setCount(answer.unread);
      })
      .catch(() => undefined)
      .finally(() => {
        if (alive) setLoading(false);
      });
    const stop = onLive((n) => {
      setList((l) => putAtHead(l, n, CENTRE_LIST_MAX));
    });
    return () => {
      alive = false;
      stop();
    };
  }, [isOpen, adapter, onLive, setCount, reconcile]);

  // Escape closes even when focus left the dialog, say after its button was disabled.
  const { onClose } = props;
  useEffect(() => {
    if (!isOpen) return undefined;
    const onKey = (e: KeyboardEvent): void => {
      if (e.key === 'Escape') onClose();
    };
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('keydown', onKey);
    };
  }, [isOpen, onClose]);

  const select = (n: Notification): void => {
    setSelectedId(n.id);
    if (!n.isRead) {
      feedMarkRead(n);
      setList((l) => markedRead(l, n.id));
    }
  };

  const remove = (n: Notification): void => {
    void feed.remove(n).then((done) => {
      if (!done) return;
      setList((l) => without(l, n.id));
      setSelectedId((id) => (id === n.id ? null : id));
    });
  };

  const markAll = (): void => {
    void feed.markAllRead().then((done) => {
      if (done) setList(allMarkedRead);
    });
  };

  const clear = (onlyRead: boolean): void => {
    const readIds = new Set(list.filter((m) => m.isRead).map((m) => m.id));
    void feed.clear(onlyRead).then((done) => {
      if (!done) return;
      setList((l) => (onlyRead ? l.filter((m) => !readIds.has(m.id)) : []));
      setSelectedId((id) => (!onlyRead || (id !== null && readIds.has(id)) ? null : id));
    });
  };

  const unreadInList = list.filter((n) => !n.isRead).length;
  const alerts = list.filter(isAlert).length;
  const shown =
    filter === 'unread'
      ? list.filter((n) => !n.isRead)
      : filter === 'alerts'
        ? list.filter(isAlert)
        : list;
  const selected = list.find((n) => n.id === selectedId) ?? null;
  const filters: [Filter, string, number][] = [
    ['all', '全部', list.length],
    ['unread', '未读', unreadInList],
    ['alerts', '预警', alerts],
  ];

  return (
    <Modal.Backdrop
      variant="blur"
      isOpen={isOpen}
      onOpenChange={(open) => {
        if (!open) props.onClose();
      }}
    >
      <Modal.Container placement="center" className="max-w-[920px]">
        <Modal.Dialog
          aria-label="消息中心"
          className="flex h-[min(640px,90vh)] w-[min(920px,95vw)] max-w-[920px] flex-col gap-0 p-0"
        >
          <header
            className="flex items-center gap-3 border-b px-5 py-3"
            style={{ borderColor: 'var(--color-divider, #e5e7eb)' }}
          >
            <h2 className="text-base font-semibold">消息中心</h2>
            <span
              className="text-xs text-[var(--color-default-500,#6b7280)]"
              data-testid="centre-unread"
            >
              {feed.count > 0 ? `${String(feed.count)} 未读` : '已全部读完'}
            </span>
            <span className="flex-1" />
            <button
              type="button"
              disabled={feed.count === 0 && unreadInList === 0}
              onClick={markAll}
              className="rounded px-2 py-1 text-xs disabled:opacity-40"
              style={{ color: accent }}
            >
              全部已读
            </button>
            <button
              type="button"
              disabled={!list.some((n) => n.isRead)}
              onClick={() => {
                clear(true);
              }}
              className="rounded px-2 py-1 text-xs disabled:opacity-40"
            >
              清除已读
            </button>
            <button
              type="button"
              disabled={list.length === 0}
              onClick={() => {
                clear(false);
              }}
              className="rounded px-2 py-1 text-xs disabled:opacity-40"
            >
              清空
            </button>
            <button type="button" aria-label="关闭" onClick={props.onClose} className="rounded p-1">
              <X size={16} aria-hidden="true" />
            </button>
          </header>
          <div className="flex min-h-0 flex-1">
            <div
              className="flex w-[380px] shrink-0 flex-col border-r"
              style={{ borderColor: 'var(--color-divider, #e5e7eb)' }}
            >
              <div role="tablist" aria-label="筛选" className="flex gap-1 px-3 py-2">
                {filters.map(([value, label, n]) => (
                  <button
                    key={value}
                    type="button"
                    role="tab"
                    aria-selected={filter === value}
                    onClick={() => {
                      setFilter(value);
                    }}
                    className="rounded px-2 py-0.5 text-xs"
                    style={
                      filter === value ? { background: accent, color: ACCENT_TEXT } : undefined
                    }
                  >
                    {label} {n}
                  </button>
                ))}
              </div>
              <div className="min-h-0 flex-1 overflow-y-auto px-1 pb-2">
                {loading && list.length === 0 ? (
                  <p
                    role="status"
                    className="py-8 text-center text-sm text-[var(--color-default-500,#6b7280)]"
                  >
                    加载中…
                  </p>
                ) : (
                  <NotificationList
                    items={shown}
                    label="消息列表"
                    now={now}
                    accent={accent}
                    categories={categories}
                    t={t}
                    selectedId={selectedId}
                    onOpen={select}
                    onDelete={remove}
                  />
                )}
              </div>
            </div>
            <div className="min-w-0 flex-1 overflow-y-auto p-5">
              {selected ? (
                <Detail
                  n={selected}
                  accent={accent}
                  categories={categories}
                  t={t}
                  {...(props.onAction ? { onAction: props.onAction } : {})}
                  onNavigate={(path) => {
                    props.onClose();
                    props.onNavigate(path);
                  }}
                  onDelete={remove}
                  onClose={() => {
                    setSelectedId(null);
                  }}
                />
              ) : (
                <p className="pt-16 text-center text-sm text-[var(--color-default-500,#6b7280)]">
                  选择一条消息查看详情
                </p>
              )}
            </div>
          </div>
        </Modal.Dialog>
      </Modal.Container>
    </Modal.Backdrop>
  );
}

interface DetailProps {
  n: Notification;
  accent: string;
  categories: readonly NotificationCategory[];
  t: (key: string, fallback: string) => string;
  onAction?: (n: Notification) => void;
  onNavigate: (path: string) => void;
  onDelete: (n: Notification) => void;
  onClose: () => void;
}

function Detail({
  n,
  accent,
  categories,
  t,
  onAction,
  onNavigate,
  onDelete,
  onClose,
}: DetailProps): ReactElement {
  const link = actionLink(n.data);
  const details = detailEntries(n.data);
  const buttonClass = 'rounded-md px-3 py-1.5 text-sm';
  return (
    <article aria-label={n.title} className="flex flex-col gap-3">
      <div className="flex items-center gap-2 text-xs text-[var(--color-default-500,#6b7280)]">
        <span
          aria-hidden="true"
          className="h-2 w-2 rounded-full"
          style={{ background: dotColour(n, accent) }}
        />
        <CategoryTag n={n} categories={categories} t={t} />
        <time>{fullDateTime(n.createdAt)}</time>
      </div>
      <h3 className="text-lg font-semibold">{n.title}</h3>
      <p className="text-sm whitespace-pre-wrap">{n.body}</p>
      {details.length > 0 && (
        <dl className="grid grid-cols-[max-content_1fr] gap-x-4 gap-y-1 text-sm">
          {details.map(([key, value]) => (
            <div key={key} className="contents">
              <dt className="text-[var(--color-default-500,#6b7280)]">{key}</dt>
              <dd className="break-all">{value}</dd>
            </div>
          ))}
        </dl>
      )}
      <div className="flex flex-wrap gap-2 pt-2">
        {onAction && n.data?.['action'] !== undefined && (
          <button
            type="button"
            className={buttonClass}
            style={{ background: accent, color: ACCENT_TEXT }}
            onClick={() => {
              onAction(n);
            }}
          >
            查看详情
          </button>
        )}
        {link?.kind === 'route' && (
          <a
            href={link.to}
            className={buttonClass}
            style={{ background: accent, color: ACCENT_TEXT }}
            onClick={(e) => {
              e.preventDefault();
              onNavigate(link.to);
            }}
          >
            前往处理
          </a>
        )}
        {link?.kind === 'external' && (
          <a
            href={link.href}
            target="_blank"
            rel="noopener noreferrer"
            className={buttonClass}
            style={{ background: accent, color: ACCENT_TEXT }}
          >
            前往处理
          </a>
        )}
        <button
          type="button"
          className={buttonClass}
          style={{ color: 'var(--color-danger, #b13e46)' }}
          onClick={() => {
            onDelete(n);
          }}
        >
          删除
        </button>
        <button type="button" className={buttonClass} onClick={onClose}>
          关闭
        </button>
      </div>
    </article>
  );
}
