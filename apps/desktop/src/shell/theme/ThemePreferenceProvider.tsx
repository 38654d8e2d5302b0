import { createContext, use, useCallback, useEffect, useMemo, useState } from 'react';
import type { ReactElement, ReactNode } from 'react';
import {
  THEME_PREF_KEY,
  applyScheme,
  nextPreference,
  parsePreference,
  readPreference,
  resolveScheme,
  storePreference,
} from './preference';
import type { ResolvedScheme, ThemePreference } from './preference';

export interface ThemePreferenceValue {
  preference: ThemePreference;
  scheme: ResolvedScheme;
  setPreference: (pref: ThemePreference) => void;
  cycle: () => void;
}

const ThemePreferenceContext = createContext<ThemePreferenceValue | null>(null);

const DARK_QUERY = '(prefers-color-scheme: dark)';

function systemQuery(): MediaQueryList | undefined {
  return typeof window !== 'undefined' && typeof window.matchMedia === 'function'
    ? window.matchMedia(DARK_QUERY)
    : undefined;
}

export function ThemePreferenceProvider({ children }: { children: ReactNode }): ReactElement {
  const [preference, setPref] = useState<ThemePreference>(readPreference);
  const [systemDark, setSystemDark] = useState<boolean>(() => systemQuery()?.matches ?? false);

  useEffect(() => {
    const query = systemQuery();
    if (!query) return undefined;
    const onChange = (e: MediaQueryListEvent): void => {
      setSystemDark(e.matches);
    };
    query.addEventListener('change', onChange);
    return () => {
      query.removeEventListener('change', onChange);
    };
  }, []);

  useEffect(() => {
    const onStorage = (e: StorageEvent): void => {
      if (e.key === THEME_PREF_KEY) setPref(parsePreference(e.newValue));
    };
    window.addEventListener('storage', onStorage);
    return () => {
      window.removeEventListener('storage', onStorage);
    };
  }, []);

  const scheme = resolveScheme(preference, systemDark);
  useEffect(() => {
    applyScheme(scheme);
  }, [scheme]);

  const setPreference = useCallback((pref: ThemePreference) => {
    storePreference(pref);
    setPref(pref);
  }, []);
  const cycle = useCallback(() => {
    setPref((current) => {
      const next = nextPreference(current);
      storePreference(next);
      return next;
    });
  }, []);

  const value = useMemo(
    () => ({ preference, scheme, setPreference, cycle }),
    [preference, scheme, setPreference, cycle],
  );
  return <ThemePreferenceContext value={value}>{children}</ThemePreferenceContext>;
}

/** Provides the preference unless a provider above already does. */
export function EnsureThemePreference({ children }: { children: ReactNode }): ReactElement {
  const outer = use(ThemePreferenceContext);
  return outer ? <>{children}</> : <ThemePreferenceProvider>{children}</ThemePreferenceProvider>;
}

export function useThemePreference(): ThemePreferenceValue {
  const value = use(ThemePreferenceContext);
  if (!value) throw new Error('useThemePreference outside ThemePreferenceProvider');
  return value;
}
