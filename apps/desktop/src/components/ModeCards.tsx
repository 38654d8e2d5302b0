import type { ReactElement, ReactNode } from 'react';

export interface ModeCard<K extends string> {
  key: K;
  label: string;
  text: string;
  icon?: ReactNode;
}

export interface ModeCardsProps<K extends string> {
  modes: readonly ModeCard<K>[];
  value: K;
  onChange: (key: K) => void;
  /** The group's accessible name. */
  label: string;
}

/** A row of cards that choose a page's mode; the chosen one is pressed. */
export function ModeCards<K extends string>({
  modes,
  value,
  onChange,
  label,
}: ModeCardsProps<K>): ReactElement {
  return (
    <div
      role="group"
      aria-label={label}
      className="grid gap-3"
      style={{ gridTemplateColumns: `repeat(${String(modes.length)}, minmax(0, 1fr))` }}
    >
      {modes.map((m) => {
        const pressed = m.key === value;
        return (
          <button
            key={m.key}
            type="button"
            aria-pressed={pressed}
            onClick={() => {
              onChange(m.key);
            }}
            className={[
              'flex flex-col items-start gap-1 rounded-xl border p-3 text-left transition-colors',
              'focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-accent',
              pressed
                ? 'border-accent bg-accent/10'
                : 'border-border bg-surface hover:border-accent/60',
            ].join(' ')}
          >
            <span className="flex items-center gap-2 text-sm font-semibold">
              {m.icon !== undefined && (
                <span className="text-accent" aria-hidden="true">
                  {m.icon}
                </span>
              )}
              {m.label}
            </span>
            <span className={pressed ? 'text-xs' : 'text-xs text-muted'}>{m.text}</span>
          </button>
        );
      })}
    </div>
  );
}
