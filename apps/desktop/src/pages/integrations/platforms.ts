import type { ShopConnection } from '@/api/catalogue/integrations';
import { lookupStatus, type StatusMeta } from '@/components/status';

export type ShopPlatform = 'shopify' | 'shoplazza' | 'woo' | 'custom';

export interface PlatformInfo {
  key: ShopPlatform;
  label: string;
  /** Installs an app through the shop platform's authorisation. */
  app: boolean;
  placeholder: string;
}

export const SHOP_PLATFORMS: readonly PlatformInfo[] = [
  { key: 'shopify', label: 'Shopify', app: true, placeholder: 'your-store.myshopify.com' },
  { key: 'shoplazza', label: 'Shoplazza', app: true, placeholder: 'your-store.myshoplaza.com' },
  { key: 'woo', label: 'WooCommerce', app: false, placeholder: 'shop.yourbrand.com' },
  { key: 'custom', label: '自定义', app: false, placeholder: 'shop.yourbrand.com' },
];

export function platformInfo(key: string): PlatformInfo | undefined {
  return SHOP_PLATFORMS.find((p) => p.key === key);
}

export function platformLabel(key: string): string {
  return platformInfo(key)?.label ?? key;
}

const CONNECTION: Readonly<Record<string, StatusMeta>> = {
  connected: { label: '已连接', color: 'success' },
  disconnected: { label: '未连接', color: 'default' },
  error: { label: '异常', color: 'danger' },
};

export function connectionStatus(status: string): StatusMeta {
  return lookupStatus(CONNECTION, status, 'default');
}

/** Connected without real credentials behind it: only a marker. */
export function isPlaceholder(c: ShopConnection): boolean {
  return c.status === 'connected' && !c.credentialRef;
}

export function connectionStats(list: readonly ShopConnection[]): {
  total: number;
  connected: number;
  failing: number;
} {
  return {
    total: list.length,
    connected: list.filter((c) => c.status === 'connected').length,
    failing: list.filter((c) => c.status === 'error').length,
  };
}

export interface SourceView {
  key: 'manual' | 'site' | 'platform_app';
  label: string;
  color: 'default' | 'accent';
  variant?: 'soft';
}

/** An allowlist entry's source; anything unknown counts as manual. */
export function sourceView(source: string | undefined): SourceView {
  if (source === 'site') return { key: 'site', label: '独立站', color: 'accent' };
  if (source === 'platform_app')
    return { key: 'platform_app', label: '平台应用', color: 'accent', variant: 'soft' };
  return { key: 'manual', label: '手工', color: 'default' };
}
