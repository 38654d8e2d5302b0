import { describe, expect, it } from 'vitest';
import {
  PRODUCT_THEMES,
  PRODUCT_THEME_STYLE_ID,
  applyProductTheme,
  hexToHslText,
  mix,
  productThemeCss,
  themeColours,
} from './productTheme';

const quilora = PRODUCT_THEMES['quilora'];
if (!quilora) throw new Error('quilora theme missing');

describe('colour maths', () => {
  it.each([
    ['#85535B', '#FFFFFF', 0, '#85535b'],
    ['#85535B', '#FFFFFF', 1, '#ffffff'],
    ['#85535B', '#FFFFFF', 0.94, '#f8f5f5'],
    ['#000000', '#FFFFFF', 0.5, '#808080'],
    ['#9B6970', '#FFFFFF', 0.48, '#cbb1b5'],
  ])('mix(%s, %s, %f) = %s', (a, b, f, out) => {
    expect(mix(a, b, f)).toBe(out);
  });

  it.each([
    ['#FFFFFF', '0.00 0.00% 100.00%'],
    ['#000000', '0.00 0.00% 0.00%'],
    ['#FF0000', '0.00 100.00% 50.00%'],
    ['#85535B', '350.40 23.15% 42.35%'],
    ['#14181D', '213.33 18.37% 9.61%'],
  ])('%s as hue, saturation, lightness: %s', (hex, hsl) => {
    expect(hexToHslText(hex)).toBe(hsl);
  });
});

describe('colour sets', () => {
  const light = themeColours(quilora, 'light');
  const dark = themeColours(quilora, 'dark');

  it('derives role shades towards white and ink in light, canvas and white in dark', () => {
    expect(light['primary']).toBe('#85535B');
    expect(light['primary-500']).toBe(mix('#85535B', '#FFFFFF', 0.12));
    expect(light['primary-600']).toBe('#85535b');
    expect(light['primary-900']).toBe(mix('#85535B', '#14181D', 0.45));
    expect(dark['primary']).toBe('#DAB1B8');
    expect(dark['primary-50']).toBe(mix('#DAB1B8', '#14181D', 0.9));
    expect(dark['primary-900']).toBe(mix('#DAB1B8', '#FFFFFF', 0.64));
    expect(dark['danger-100']).toBe(mix('#F0A5A5', '#14181D', 0.82));
  });

  it('uses the fixed neutrals, with default as shade 100 on the ink', () => {
    expect(light['default-500']).toBe('#5E6C79');
    expect(light['default']).toBe('#EEF1F3');
    expect(light['default-foreground']).toBe('#242C35');
    expect(dark['default']).toBe('#252D35');
    expect(dark['focus']).toBe('#DAB1B8');
    expect(dark['primary-foreground']).toBe('#14181D');
  });

  it('writes both schemes with prefixed variables and the product ones', () => {
    const css = productThemeCss('quilora', quilora);
    expect(css).toContain(":root[data-orvane-theme='quilora']:not(.dark) {");
    expect(css).toContain(":root[data-orvane-theme='quilora'].dark {");
    expect(css).toContain('--color-primary: #85535B;');
    expect(css).toContain(`--heroui-primary: ${hexToHslText('#85535B')};`);
    expect(css).toContain('--product-identity: #9b6970;');
    expect(css).toContain(`--product-identity: ${mix('#9B6970', '#FFFFFF', 0.48)};`);
    expect(css).toContain(`--product-tint: ${mix('#9B6970', '#14181D', 0.8)};`);
    expect(css).toContain('prefers-reduced-motion: reduce');
  });
});

describe('applying the theme', () => {
  it('marks the root and keeps one style element across calls', () => {
    expect(applyProductTheme('quilora')).toBe(true);
    expect(applyProductTheme('quilora')).toBe(true);
    expect(document.documentElement.getAttribute('data-orvane-theme')).toBe('quilora');
    expect(document.querySelectorAll(`#${PRODUCT_THEME_STYLE_ID}`)).toHaveLength(1);
    expect(applyProductTheme('nope')).toBe(false);
  });
});
