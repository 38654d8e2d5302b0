export interface Notification {
  id: string;
  title: string;
  body: string;
  type: string;
  category?: string;
  severity?: string;
  isRead: boolean;
  createdAt: string | number;
  data?: Record<string, unknown>;
}

export interface NotificationList {
  data: Notification[];
  total: number;
  unread: number;
}

export interface ListOptions {
  category?: string;
  unread?: boolean;
  limit?: number;
}

export type StreamMessage =
  { kind: 'notification'; payload: Notification } | { kind: 'unread'; count: number };

export interface NotificationAdapter {
  list: (options?: ListOptions) => Promise<NotificationList>;
  unreadCount: () => Promise<number>;
  markRead: (id: string) => Promise<void>;
  markAllRead: () => Promise<void>;
  remove: (id: string) => Promise<void>;
  clear: (onlyRead?: boolean) => Promise<void>;
  /** Present only where live streams exist; answers the function that closes the stream. */
  subscribe?: (onMessage: (message: StreamMessage) => void) => () => void;
}

export function isAlert(n: Notification): boolean {
  return n.severity === 'warning' || n.severity === 'critical';
}
