import { useId, useRef, useState } from 'react';
import type { KeyboardEvent, ReactElement, ReactNode } from 'react';

export interface TabItem {
  key: string;
  label: string;
  /** Drawn before the label; decorative (the label names the tab). */
  icon?: ReactNode;
  content: ReactNode;
}

/**
 * Tabs whose panels all stay mounted (a hidden panel keeps what was typed
 * in it); arrow keys, Home and End move between tabs.
 */
export function Tabs({
  label,
  items,
  onChange,
}: {
  label: string;
  items: readonly TabItem[];
  /** Told the key of the tab the user opens (for a panel that reads only while shown). */
  onChange?: (key: string) => void;
}): ReactElement {
  const [selected, choose] = useState(items[0]?.key ?? '');
  const setSelected = (key: string): void => {
    choose(key);
    onChange?.(key);
  };
  const id = useId();
  const tabs = useRef<(HTMLButtonElement | null)[]>([]);
  const move = (e: KeyboardEvent, index: number): void => {
    const last = items.length - 1;
    const next =
      e.key === 'ArrowRight'
        ? index === last
          ? 0
          : index + 1
        : e.key === 'ArrowLeft'
          ? index === 0
            ? last
            : index - 1
          : e.key === 'Home'
            ? 0
            : e.key === 'End'
              ? last
              : -1;
    const item = items[next];
    if (next < 0 || !item) return;
    e.preventDefault();
    setSelected(item.key);
    tabs.current[next]?.focus();
  };
  return (
    <div className="flex flex-col gap-3">
      <div role="tablist" aria-label={label} className="flex gap-1 border-b border-border">
        {items.map((item, i) => {
          const active = item.key === selected;
          return (
            <button
              key={item.key}
              ref={(el) => {
                tabs.current[i] = el;
              }}
              type="button"
              role="tab"
              id={`${id}-tab-${item.key}`}
              aria-selected={active}
              aria-controls={`${id}-panel-${item.key}`}
              tabIndex={active ? 0 : -1}
              className={`-mb-px border-b-2 px-3 py-1.5 text-sm ${
                active
                  ? 'border-accent font-semibold text-foreground'
                  : 'border-transparent text-muted'
              }`}
              onClick={() => {
                setSelected(item.key);
              }}
              onKeyDown={(e) => {
                move(e, i);
              }}
            >
              {item.icon !== undefined && (
                <span aria-hidden="true" className="mr-1 inline-flex align-middle">
                  {item.icon}
                </span>
              )}
              {item.label}
            </button>
          );
        })}
      </div>
      {items.map((item) => (
        <div
          key={item.key}
          role="tabpanel"
          id={`${id}-panel-${item.key}`}
          aria-labelledby={`${id}-tab-${item.key}`}
          hidden={item.key !== selected}
        >
          {item.content}
        </div>
      ))}
    </div>
  );
}
