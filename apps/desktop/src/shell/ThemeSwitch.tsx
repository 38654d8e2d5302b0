import { Monitor, Moon, Sun } from 'lucide-react';
import { useRef } from 'react';
import type { KeyboardEvent, ReactElement } from 'react';
import { useThemePreference } from './theme/ThemePreferenceProvider';
import type { ThemePreference } from './theme/preference';
import { ACCENT_TEXT } from './palette';

const OPTIONS: readonly { value: ThemePreference; label: string; Icon: typeof Sun }[] = [
  { value: 'light', label: '浅色', Icon: Sun },
  { value: 'dark', label: '深色', Icon: Moon },
  { value: 'auto', label: '跟随系统', Icon: Monitor },
];

export function ThemeSwitch({ accent }: { accent: string }): ReactElement {
  const { preference, setPreference } = useThemePreference();
  const buttons = useRef<(HTMLButtonElement | null)[]>([]);

  // Arrow keys move the choice, as in any radio group.
  const onKeyDown = (e: KeyboardEvent): void => {
    const step =
      e.key === 'ArrowRight' || e.key === 'ArrowDown'
        ? 1
        : e.key === 'ArrowLeft' || e.key === 'ArrowUp'
          ? -1
          : 0;
    if (step === 0) return;
    e.preventDefault();
    const at = OPTIONS.findIndex((o) => o.value === preference);
    const next = (at + step + OPTIONS.length) % OPTIONS.length;
    const option = OPTIONS[next];
    if (!option) return;
    setPreference(option.value);
    buttons.current[next]?.focus();
  };

  return (
    <div
      role="radiogroup"
      aria-label="主题"
      onKeyDown={onKeyDown}
      className="flex items-center gap-0.5 rounded-md p-0.5"
      style={{ border: '1px solid var(--color-divider, #e5e7eb)' }}
    >
      {OPTIONS.map(({ value, label, Icon }, i) => {
        const checked = preference === value;
        return (
          <button
            key={value}
            ref={(el) => {
              buttons.current[i] = el;
            }}
            type="button"
            role="radio"
            aria-checked={checked}
            aria-label={label}
            title={label}
            tabIndex={checked ? 0 : -1}
            onClick={() => {
              setPreference(value);
            }}
            className="flex h-[22px] w-6 items-center justify-center rounded"
            style={checked ? { background: accent, color: ACCENT_TEXT } : { color: 'inherit' }}
          >
            <Icon size={13} aria-hidden="true" />
          </button>
        );
      })}
    </div>
  );
}
