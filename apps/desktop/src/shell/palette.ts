import type { CSSProperties } from 'react';
import type { ShellBrand } from './config';

/** The shell's colours as CSS values: theme variables, or the brand's own colours. */
export interface ShellPalette {
  rail: string;
  panel: string;
  content: string;
  border: string;
  heading: string;
  body: string;
  muted: string;
  hover: string;
  activeBg: string;
  activeText: string;
  activeShadow: string;
  itemActiveBg: string;
  itemActiveText: string;
  itemBar: string;
  accent: string;
  rule: string;
  avatarGradient: string;
}

export function shellPalette(brand: ShellBrand): ShellPalette {
  if (brand.productTheme) {
    return {
      rail: 'var(--color-content2)',
      panel: 'var(--color-content1)',
      content: 'var(--color-background)',
      border: 'var(--color-divider)',
      heading: 'var(--color-foreground)',
      body: 'var(--color-default-600)',
      muted: 'var(--color-default-500)',
      hover: 'var(--color-default-100)',
      activeBg: 'var(--product-action)',
      activeText: 'var(--color-primary-foreground)',
      activeShadow: 'inset 0 1px 0 rgba(255, 255, 255, 0.25)',
      itemActiveBg: 'var(--color-default-100)',
      itemActiveText: 'var(--product-ink)',
      itemBar: 'var(--product-identity)',
      accent: 'var(--product-action)',
      rule: 'linear-gradient(90deg, var(--product-identity), var(--product-action))',
      avatarGradient: 'linear-gradient(135deg, var(--product-identity), var(--product-action))',
    };
  }
  const [from, to] = brand.gradient;
  return {
    rail: brand.panelBg,
    panel: '#ffffff',
    content: '#f8fafc',
    border: '#e5e7eb',
    heading: '#111827',
    body: '#4b5563',
    muted: '#6b7280',
    hover: '#f3f4f6',
    activeBg: `linear-gradient(135deg, ${from}, ${to})`,
    activeText: '#ffffff',
    activeShadow: 'none',
    itemActiveBg: brand.panelActive.bg,
    itemActiveText: brand.panelActive.text,
    itemBar: brand.panelActive.bar,
    accent: to,
    rule: `linear-gradient(90deg, ${from}, ${to})`,
    avatarGradient: 'linear-gradient(135deg, #818cf8, #6d28d9)',
  };
}

/** Style with custom properties, which the style typings do not know. */
export function withVars(
  vars: Record<`--${string}`, string>,
  style: CSSProperties = {},
): CSSProperties {
  return { ...vars, ...style };
}

/** Text on an accent background: the theme's foreground for its primary colour. */
export const ACCENT_TEXT = 'var(--color-primary-foreground, #ffffff)';
