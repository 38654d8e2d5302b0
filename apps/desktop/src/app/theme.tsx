import { useEffect, useState } from 'react';
import type { ReactElement, ReactNode } from 'react';

// Interim: the product theme and the light/dark preference, until the layout
// shell brings the generated colour set and the theme switch.

export const THEME_PREF_KEY = 'orvane_theme_pref';
type Scheme = 'light' | 'dark';

export function applyProductTheme(productId: string): void {
  document.documentElement.setAttribute('data-orvane-theme', productId);
}

function preferredScheme(): Scheme {
  let pref: string | null = null;
  try {
    pref = window.localStorage.getItem(THEME_PREF_KEY);
  } catch {
    pref = null;
  }
  if (pref === 'light' || pref === 'dark') return pref;
  return window.matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light';
}

export function ThemePreferenceProvider({ children }: { children: ReactNode }): ReactElement {
  const [scheme, setScheme] = useState<Scheme>(preferredScheme);
  useEffect(() => {
    const root = document.documentElement;
    root.classList.remove(scheme === 'dark' ? 'light' : 'dark');
    root.classList.add(scheme);
    root.style.colorScheme = scheme;
  }, [scheme]);
  useEffect(() => {
    const media = window.matchMedia('(prefers-color-scheme: dark)');
    const update = (): void => {
      setScheme(preferredScheme());
    };
    media.addEventListener('change', update);
    window.addEventListener('storage', update);
    return () => {
      media.removeEventListener('change', update);
      window.removeEventListener('storage', update);
    };
  }, []);
  return <>{children}</>;
}
