// The light/dark preference: stored per browser profile, "auto" follows the
// system setting.

export type ThemePreference = 'light' | 'dark' | 'auto';
export type ResolvedScheme = 'light' | 'dark';

export const THEME_PREF_KEY = 'orvane_theme_pref';
export const THEME_CYCLE: readonly ThemePreference[] = ['light', 'dark', 'auto'];

export function parsePreference(stored: string | null | undefined): ThemePreference {
  return stored === 'light' || stored === 'dark' ? stored : 'auto';
}

export function readPreference(): ThemePreference {
  try {
    return parsePreference(localStorage.getItem(THEME_PREF_KEY));
  } catch {
    return 'auto';
  }
}

export function storePreference(pref: ThemePreference): void {
  try {
    localStorage.setItem(THEME_PREF_KEY, pref);
  } catch {
    // storage refused: the choice lasts for this page only
  }
}

export function resolveScheme(pref: ThemePreference, systemDark: boolean): ResolvedScheme {
  if (pref === 'auto') return systemDark ? 'dark' : 'light';
  return pref;
}

export function nextPreference(pref: ThemePreference): ThemePreference {
  const at = THEME_CYCLE.indexOf(pref);
  return THEME_CYCLE[(at + 1) % THEME_CYCLE.length] ?? 'light';
}

export function applyScheme(
  scheme: ResolvedScheme,
  root: HTMLElement = document.documentElement,
): void {
  root.classList.remove(scheme === 'dark' ? 'light' : 'dark');
  root.classList.add(scheme);
  root.style.colorScheme = scheme;
}
