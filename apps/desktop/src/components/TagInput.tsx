import { useId, useState } from 'react';
import type { KeyboardEvent, ReactElement, ReactNode } from 'react';
import { RemovableChip } from './RemovableChip';
import { addTags } from './tags';

export interface TagInputProps {
  value: readonly string[];
  onChange: (tags: string[]) => void;
  label?: string;
  placeholder?: string;
  description?: ReactNode;
  isDisabled?: boolean;
  /**
   * The text typed but not yet made a tag, when the caller keeps it (to
   * take it along on submit: see `withDraft` in tags.ts).
   */
  text?: string;
  onTextChange?: (text: string) => void;
}

export function TagInput({
  value,
  onChange,
  label,
  placeholder,
  description,
  isDisabled,
  text: givenText,
  onTextChange,
}: TagInputProps): ReactElement {
  const [ownText, setOwnText] = useState('');
  const text = givenText ?? ownText;
  const setText = (next: string): void => {
    setOwnText(next);
    onTextChange?.(next);
  };
  const descriptionId = useId();

  const commit = (): void => {
    if (text === '') return;
    const next = addTags(value, text);
    setText('');
    if (next.length !== value.length) onChange(next);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>): void => {
    if (e.key === 'Enter' || e.key === ',') {
      e.preventDefault();
      commit();
    } else if (e.key === 'Backspace' && text === '' && value.length > 0) {
      e.preventDefault();
      onChange(value.slice(0, -1));
    }
  };

  return (
    <div className="flex flex-col gap-1">
      <div className="flex min-h-10 flex-wrap items-center gap-1.5 rounded-lg border border-field-border bg-field px-2 py-1.5">
        {value.map((tag) => (
          <RemovableChip
            key={tag}
            text={tag}
            isDisabled={isDisabled}
            onRemove={() => {
              onChange(value.filter((t) => t !== tag));
            }}
          />
        ))}
        <input
          className="min-w-24 flex-1 bg-transparent py-0.5 text-sm outline-none"
          value={text}
          disabled={isDisabled}
          placeholder={value.length === 0 ? placeholder : undefined}
          aria-label={label ?? placeholder ?? '标签输入'}
          aria-describedby={description !== undefined ? descriptionId : undefined}
          onChange={(e) => {
            // A pasted or typed comma commits at once, as the key would.
            const typed = e.target.value;
            if (typed.includes(',')) {
              const next = addTags(value, typed);
              setText('');
              if (next.length !== value.length) onChange(next);
            } else {
              setText(typed);
            }
          }}
          onKeyDown={onKeyDown}
          onBlur={commit}
        />
      </div>
      {description !== undefined && (
        <p id={descriptionId} className="text-xs text-muted">
          {description}
        </p>
      )}
    </div>
  );
}
