// The product theme: one colour set per scheme derived from a product's four
// brand colours, written as CSS variables for the console and the component kit.

export interface ProductTheme {
  name: string;
  identity: string;
  action: string;
  bright: string;
  tint: string;
}

export const PRODUCT_THEMES: Readonly<Record<string, ProductTheme>> = {
  quilora: {
    name: 'Quilora',
    identity: '#9B6970',
    action: '#85535B',
    bright: '#DAB1B8',
    tint: '#F5EEF0',
  },
};

export type Scheme = 'light' | 'dark';

const SHADES = [50, 100, 200, 300, 400, 500, 600, 700, 800, 900] as const;
const ROLES = ['primary', 'secondary', 'success', 'warning', 'danger'] as const;
type Role = (typeof ROLES)[number];

interface SchemeBase {
  canvas: string;
  surface: string;
  ink: string;
  content2: string;
  content3: string;
  content4: string;
  roleForeground: string;
  roles: Record<Exclude<Role, 'primary'>, string>;
  neutral: readonly string[];
  /** Mix targets and fractions for shades 50 … 900. */
  lowTarget: (canvas: string) => string;
  highTarget: string;
  fractions: readonly number[];
}

const BASES: Record<Scheme, SchemeBase> = {
  light: {
    canvas: '#F3F4F5',
    surface: '#FFFFFF',
    ink: '#242C35',
    content2: '#F8F9FA',
    content3: '#ECEFF1',
    content4: '#DBE0E4',
    roleForeground: '#FFFFFF',
    roles: { secondary: '#536C85', success: '#287353', warning: '#895E19', danger: '#B13E46' },
    neutral: [
      '#F8F9FA',
      '#EEF1F3',
      '#DDE3E8',
      '#BAC5CE',
      '#7B8996',
      '#5E6C79',
      '#44515E',
      '#303C47',
      '#242C35',
      '#14181D',
    ],
    lowTarget: () => '#FFFFFF',
    highTarget: '#14181D',
    fractions: [0.94, 0.87, 0.73, 0.55, 0.29, 0.12, 0, 0.14, 0.29, 0.45],
  },
  dark: {
    canvas: '#14181D',
    surface: '#1C2127',
    ink: '#E7EBEF',
    content2: '#222930',
    content3: '#2C343D',
    content4: '#3A4550',
    roleForeground: '#14181D',
    roles: { secondary: '#B5C4D5', success: '#89C9AE', warning: '#E0BD78', danger: '#F0A5A5' },
    neutral: [
      '#1C2127',
      '#252D35',
      '#35404A',
      '#465461',
      '#748391',
      '#A3AFBA',
      '#CAD2DA',
      '#E7EBEF',
      '#F0F3F5',
      '#FFFFFF',
    ],
    lowTarget: (canvas) => canvas,
    highTarget: '#FFFFFF',
    fractions: [0.9, 0.82, 0.68, 0.49, 0.25, 0, 0.12, 0.28, 0.45, 0.64],
  },
};

function channels(hex: string): [number, number, number] {
  const h = hex.replace('#', '');
  return [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16)) as [number, number, number];
}

function toHex(rgb: readonly number[]): string {
  return `#${rgb.map((c) => c.toString(16).padStart(2, '0')).join('')}`;
}

/** Mixes `a` towards `b` by `f` per channel, rounded, as lower-case hex. */
export function mix(a: string, b: string, f: number): string {
  const ca = channels(a);
  const cb = channels(b);
  return toHex(ca.map((x, i) => Math.round(x * (1 - f) + (cb[i] ?? 0) * f)));
}

/** "H S% L%" with two decimals each, the form the component kit's variables take. */
export function hexToHslText(hex: string): string {
  const [r, g, b] = channels(hex).map((c) => c / 255) as [number, number, number];
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const l = (max + min) / 2;
  let h = 0;
  let s = 0;
  if (max !== min) {
    const d = max - min;
    s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
    if (max === r) h = (g - b) / d + (g < b ? 6 : 0);
    else if (max === g) h = (b - r) / d + 2;
    else h = (r - g) / d + 4;
    h *= 60;
  }
  return `${h.toFixed(2)} ${(s * 100).toFixed(2)}% ${(l * 100).toFixed(2)}%`;
}

/** The named colours of one scheme, every value "#rrggbb". */
export function themeColours(theme: ProductTheme, scheme: Scheme): Record<string, string> {
  const base = BASES[scheme];
  const focus = scheme === 'light' ? theme.action : theme.bright;
  const roleColours: Record<Role, string> = { primary: focus, ...base.roles };
  const colours: Record<string, string> = {
    background: base.canvas,
    foreground: base.ink,
    content1: base.surface,
    content2: base.content2,
    content3: base.content3,
    content4: base.content4,
    divider: base.content4,
    focus,
  };
  for (const role of ROLES) {
    const colour = roleColours[role];
    colours[role] = colour;
    colours[`${role}-foreground`] = base.roleForeground;
    SHADES.forEach((shade, i) => {
      const f = base.fractions[i] ?? 0;
      const target = i < 6 ? base.lowTarget(base.canvas) : base.highTarget;
      colours[`${role}-${String(shade)}`] = mix(colour, target, f);
    });
  }
  SHADES.forEach((shade, i) => {
    colours[`default-${String(shade)}`] = base.neutral[i] ?? base.ink;
  });
  colours['default'] = base.neutral[1] ?? base.ink;
  colours['default-foreground'] = base.ink;
  return colours;
}

const FONT_STACK =
  "'SF Pro Text', -apple-system, BlinkMacSystemFont, 'PingFang SC', 'Microsoft YaHei', sans-serif";

// The component kit reads unprefixed tokens; they follow the same colours.
const KIT_TOKENS: Readonly<Record<string, string>> = {
  accent: 'primary',
  'accent-foreground': 'primary-foreground',
  background: 'background',
  foreground: 'foreground',
  surface: 'content1',
  'surface-foreground': 'foreground',
  overlay: 'content1',
  'overlay-foreground': 'foreground',
  muted: 'default-500',
  border: 'divider',
  separator: 'divider',
  focus: 'focus',
  default: 'default',
  'default-foreground': 'default-foreground',
  'field-background': 'content1',
  'field-foreground': 'foreground',
  'field-border': 'divider',
  success: 'success',
  'success-foreground': 'success-foreground',
  warning: 'warning',
  'warning-foreground': 'warning-foreground',
  danger: 'danger',
  'danger-foreground': 'danger-foreground',
};

function schemeBlock(theme: ProductTheme, scheme: Scheme, selector: string): string {
  const colours = themeColours(theme, scheme);
  const lines = [`  color-scheme: ${scheme};`];
  for (const [name, value] of Object.entries(colours)) {
    lines.push(`  --color-${name}: ${value};`);
    lines.push(`  --heroui-${name}: ${hexToHslText(value)};`);
  }
  for (const [token, name] of Object.entries(KIT_TOKENS)) {
    lines.push(`  --${token}: ${colours[name] ?? ''};`);
  }
  const identity =
    scheme === 'light' ? theme.identity.toLowerCase() : mix(theme.identity, '#FFFFFF', 0.48);
  const tint = scheme === 'light' ? theme.tint.toLowerCase() : mix(theme.identity, '#14181D', 0.8);
  lines.push(
    `  --product-identity: ${identity};`,
    `  --product-tint: ${tint};`,
    `  --product-action: ${colours['primary'] ?? ''};`,
    `  --product-ink: ${colours['foreground'] ?? ''};`,
    `  --product-canvas: ${colours['background'] ?? ''};`,
    `  --product-surface: ${colours['content1'] ?? ''};`,
    `  --product-border: ${colours['divider'] ?? ''};`,
  );
  return `${selector} {\n${lines.join('\n')}\n}`;
}

/** The style sheet text for one product theme. */
export function productThemeCss(id: string, theme: ProductTheme): string {
  const root = `:root[data-orvane-theme='${id}']`;
  const scoped = `[data-orvane-theme='${id}']`;
  return [
    schemeBlock(theme, 'light', `${root}:not(.dark)`),
    schemeBlock(theme, 'dark', `${root}.dark`),
    `${scoped} body { background: var(--product-canvas); color: var(--product-ink); font-family: ${FONT_STACK}; }`,
    `${scoped} :focus-visible { outline: 2px solid var(--product-action); outline-offset: 3px; }`,
    `${scoped} .login-bg { background: #14181D; }`,
    `${scoped} .login-bg::before, ${scoped} .login-bg::after, ${scoped} .login-orb { opacity: 0.14; animation: none; }`,
    `${scoped} .login-bg::before { background: radial-gradient(circle at 20% 15%, var(--product-identity), transparent 55%); }`,
    `${scoped} .login-bg::after { background: radial-gradient(circle at 85% 85%, var(--product-action), transparent 55%); }`,
    `${scoped} [data-testid='login-submit'], ${scoped} .btn-gradient { background: var(--product-action); color: #FFFFFF; }`,
    `${scoped} table { font-variant-numeric: tabular-nums; }`,
    `${scoped} .card { border: 1px solid var(--product-border); }`,
    `@media (prefers-reduced-motion: reduce) { ${scoped} *, ${scoped} *::before, ${scoped} *::after { animation-duration: 0.01ms !important; transition-duration: 0.01ms !important; } }`,
  ].join('\n');
}

export const PRODUCT_THEME_STYLE_ID = 'orvane-product-theme';

/** Marks the document with the theme and writes (or rewrites) its style element. */
export function applyProductTheme(id: string, doc: Document = document): boolean {
  const theme = PRODUCT_THEMES[id];
  if (!theme) return false;
  doc.documentElement.setAttribute('data-orvane-theme', id);
  let style = doc.getElementById(PRODUCT_THEME_STYLE_ID);
  if (!style) {
    style = doc.createElement('style');
    style.id = PRODUCT_THEME_STYLE_ID;
    doc.head.appendChild(style);
  }
  style.textContent = productThemeCss(id, theme);
  return true;
}
