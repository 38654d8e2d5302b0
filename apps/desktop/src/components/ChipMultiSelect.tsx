import { Check } from 'lucide-react';
import { useId } from 'react';
import type { ReactElement, ReactNode } from 'react';

export interface ChipMultiSelectProps {
  label: ReactNode;
  options: readonly string[];
  value: readonly string[];
  onChange: (value: string[]) => void;
  description?: ReactNode;
  isDisabled?: boolean;
}

/**
 * Several choices as toggle chips; the chosen ones are filled. The result
 * keeps the options' order.
 */
export function ChipMultiSelect({
  label,
  options,
  value,
  onChange,
  description,
  isDisabled,
}: ChipMultiSelectProps): ReactElement {
  const id = useId();
  const chosen = new Set(value);
  return (
    <div role="group" aria-labelledby={`${id}-label`} className="flex flex-col gap-1">
      <span id={`${id}-label`} className="text-sm font-medium">
        {label}
        <span className="sr-only">(已选 {value.length} 项)</span>
      </span>
      <div className="flex flex-wrap gap-1.5">
        {options.map((option) => {
          const on = chosen.has(option);
          return (
            <button
              key={option}
              type="button"
              aria-pressed={on}
              disabled={isDisabled}
              className={`inline-flex items-center gap-1 rounded-full border px-2 py-0.5 font-mono text-xs ${
                on ? 'border-accent bg-accent-soft text-accent-soft-foreground' : 'border-border'
              }`}
              onClick={() => {
                onChange(options.filter((o) => (o === option ? !on : chosen.has(o))));
              }}
            >
              {on && <Check size={12} aria-hidden="true" />}
              {option}
            </button>
          );
        })}
      </div>
      {description !== undefined && <p className="text-xs text-muted">{description}</p>}
    </div>
  );
}
