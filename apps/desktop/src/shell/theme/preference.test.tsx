import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { ThemeSwitch } from '../ThemeSwitch';
import { ThemePreferenceProvider } from './ThemePreferenceProvider';
import { THEME_PREF_KEY, nextPreference, parsePreference, resolveScheme } from './preference';

describe('preference rules', () => {
  it.each([
    ['light', 'light'],
    ['dark', 'dark'],
    ['auto', 'auto'],
    ['DARK', 'auto'],
    [null, 'auto'],
  ])('stored %s reads as %s', (stored, pref) => {
    expect(parsePreference(stored)).toBe(pref);
  });

  it.each([
    ['light', false, 'light'],
    ['light', true, 'light'],
    ['dark', false, 'dark'],
    ['auto', true, 'dark'],
    ['auto', false, 'light'],
  ] as const)('%s with a dark system %s resolves to %s', (pref, dark, scheme) => {
    expect(resolveScheme(pref, dark)).toBe(scheme);
  });

  it('cycles light → dark → auto → light', () => {
    expect([nextPreference('light'), nextPreference('dark'), nextPreference('auto')]).toEqual([
      'dark',
      'auto',
      'light',
    ]);
  });
});

function fakeSystem(dark: boolean): { change: (dark: boolean) => void } {
  const listeners = new Set<(e: MediaQueryListEvent) => void>();
  const query = {
    matches: dark,
    addEventListener: (_: string, l: (e: MediaQueryListEvent) => void) => listeners.add(l),
    removeEventListener: (_: string, l: (e: MediaQueryListEvent) => void) => listeners.delete(l),
  };
  vi.stubGlobal('matchMedia', () => query);
  return {
    change: (next) => {
      query.matches = next;
      for (const l of listeners) l({ matches: next } as MediaQueryListEvent);
    },
  };
}

describe('theme switch', () => {
  it('stores the choice, follows the system under auto and picks up other windows', async () => {
    const system = fakeSystem(true);
    const root = document.documentElement;
    render(
      <ThemePreferenceProvider>
        <ThemeSwitch accent="#85535b" />
      </ThemePreferenceProvider>,
    );
    expect(screen.getByRole('radio', { name: '跟随系统' })).toHaveAttribute('aria-checked', 'true');
    expect(root.classList.contains('dark')).toBe(true);

    act(() => {
      system.change(false);
    });
    expect(root.classList.contains('light')).toBe(true);
    expect(root.classList.contains('dark')).toBe(false);

    await userEvent.click(screen.getByRole('radio', { name: '深色' }));
    expect(localStorage.getItem(THEME_PREF_KEY)).toBe('dark');
    expect(root.classList.contains('dark')).toBe(true);
    expect(root.style.colorScheme).toBe('dark');

    // arrow keys move the choice like any radio group
    await userEvent.keyboard('{ArrowRight}');
    expect(screen.getByRole('radio', { name: '跟随系统' })).toHaveAttribute('aria-checked', 'true');

    act(() => {
      window.dispatchEvent(new StorageEvent('storage', { key: THEME_PREF_KEY, newValue: 'light' }));
    });
    expect(screen.getByRole('radio', { name: '浅色' })).toHaveAttribute('aria-checked', 'true');
    expect(root.classList.contains('light')).toBe(true);
  });
});
