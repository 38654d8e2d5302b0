// Categories tag notifications by the area of the platform that sent them.

import type { Notification } from './types';

export interface NotificationCategory {
  key: string;
  /** Translation key; `fallback` is shown when it has no text. */
  labelKey: string;
  fallback: string;
  color: string;
  background: string;
}

function entry(
  key: string,
  fallback: string,
  color: string,
  background: string,
): NotificationCategory {
  return { key, labelKey: `notifications.categories.${key}`, fallback, color, background };
}

export const DEFAULT_CATEGORIES: readonly NotificationCategory[] = [
  entry('system', '系统', '#475569', '#f1f5f9'),
  entry('health', '健康度', '#047857', '#d1fae5'),
  entry('integrations', '集成', '#1d4ed8', '#dbeafe'),
  entry('platform', '平台', '#4338ca', '#e0e7ff'),
  entry('agent', 'AI', '#7e22ce', '#f3e8ff'),
  entry('security', '安全', '#b91c1c', '#fee2e2'),
  entry('billing', '账单', '#a16207', '#fef9c3'),
  entry('team', '团队', '#0f766e', '#ccfbf1'),
  entry('approval', '审批', '#c2410c', '#ffedd5'),
  entry('quilora', '赋码', '#9d174d', '#fce7f3'),
  entry('shop', '店铺', '#0e7490', '#cffafe'),
  entry('ops', '运营', '#15803d', '#dcfce7'),
  entry('supply', '供应链', '#92400e', '#fef3c7'),
  entry('ads', '广告', '#be123c', '#ffe4e6'),
  entry('finance', '财务', '#166534', '#dcfce7'),
  entry('intel', '情报', '#1e40af', '#dbeafe'),
  entry('monetization', '变现', '#86198f', '#fae8ff'),
  entry('buyer', '买家', '#9a3412', '#ffedd5'),
  entry('connect', '沟通', '#0369a1', '#e0f2fe'),
];

/** The defaults with configured entries replacing those of the same key. */
export function mergeCategories(
  extra: readonly NotificationCategory[] = [],
): readonly NotificationCategory[] {
  if (extra.length === 0) return DEFAULT_CATEGORIES;
  const byKey = new Map(DEFAULT_CATEGORIES.map((c) => [c.key, c]));
  for (const c of extra) byKey.set(c.key, c);
  return [...byKey.values()];
}

export function categoryOf(
  n: Pick<Notification, 'category' | 'type'>,
  categories: readonly NotificationCategory[] = DEFAULT_CATEGORIES,
): NotificationCategory | undefined {
  const find = (key: string | undefined): NotificationCategory | undefined =>
    key === undefined || key === '' ? undefined : categories.find((c) => c.key === key);
  const dot = n.type.indexOf('.');
  return find(n.category) ?? find(n.type) ?? (dot >= 0 ? find(n.type.slice(0, dot)) : undefined);
}
