import { useState } from 'react';
import type { ReactElement, ReactNode } from 'react';
import { TextInput } from './Field';

export interface NumberInputProps {
  label: ReactNode;
  value: number;
  /** Receives the typed number; an empty or unreadable field counts as 0. */
  onChange: (value: number) => void;
  placeholder?: string;
  description?: ReactNode;
  min?: number;
  max?: number;
  /** A unit shown after the field ("%", a currency). */
  suffix?: string;
  isDisabled?: boolean;
  className?: string;
}

function numberOf(text: string): number {
  const n = Number(text);
  return text.trim() === '' || !Number.isFinite(n) ? 0 : n;
}

/**
 * A number kept as the page's number while the field keeps what is typed,
 * so "0." or an emptied field stay as they are until the typing is done.
 */
export function NumberInput(props: NumberInputProps): ReactElement {
  const [text, setText] = useState(String(props.value));
  // A value changed from outside (a reset, a clamp) replaces the text.
  const shown = numberOf(text) === props.value ? text : String(props.value);
  const field = (
    <TextInput
      className={props.suffix ? 'flex flex-1 flex-col gap-1' : props.className}
      type="number"
      label={props.label}
      value={shown}
      placeholder={props.placeholder}
      description={props.description}
      min={props.min}
      max={props.max}
      isDisabled={props.isDisabled}
      onChange={(next) => {
        setText(next);
        props.onChange(numberOf(next));
      }}
    />
  );
  if (!props.suffix) return field;
  return (
    <div className={`flex items-end gap-2 ${props.className ?? ''}`}>
      {field}
      <span className="pb-2 text-sm text-muted" aria-hidden="true">
        {props.suffix}
      </span>
    </div>
  );
}
