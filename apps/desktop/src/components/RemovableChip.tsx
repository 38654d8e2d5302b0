import { X } from 'lucide-react';
import type { ReactElement } from 'react';

export interface RemovableChipProps {
  text: string;
  onRemove: () => void;
  isDisabled?: boolean;
}

/** An entry of a list input with its remove button ("移除 " + the entry). */
export function RemovableChip({ text, onRemove, isDisabled }: RemovableChipProps): ReactElement {
  return (
    <span className="inline-flex items-center gap-1 rounded-md bg-default px-2 py-0.5 text-sm text-default-foreground">
      {text}
      <button
        type="button"
        className="rounded-sm text-muted hover:text-foreground"
        aria-label={`移除 ${text}`}
        disabled={isDisabled}
        onClick={onRemove}
      >
        <X size={12} aria-hidden="true" />
      </button>
    </span>
  );
}
