import { Button } from '@heroui/react';
import { Plus } from 'lucide-react';
import { useId, useState } from 'react';
import type { ReactElement } from 'react';
import { RemovableChip } from '@/components/RemovableChip';
import { appendEntries, openSuggestions, splitEntries } from './gate';

export interface ListInputProps<T extends string | number> {
  label: string;
  hint?: string;
  placeholder?: string;
  value: readonly T[];
  onChange: (value: T[]) => void;
  /** Turns typed parts into entries; parts it drops are not added. */
  parse?: (parts: string[]) => T[];
  suggestions?: readonly string[];
  isDisabled?: boolean;
}

/** A policy list: removable chips, a field whose text is split into entries, suggestions. */
export function ListInput<T extends string | number>(props: ListInputProps<T>): ReactElement {
  const [text, setText] = useState('');
  const id = useId();
  const parse = props.parse ?? ((parts: string[]) => parts as T[]);
  const add = (): void => {
    const parts = parse(splitEntries(text));
    setText('');
    if (parts.length > 0) props.onChange(appendEntries(props.value, parts));
  };
  const open = openSuggestions(props.suggestions ?? [], props.value.map(String));
  return (
    <div className="flex flex-col gap-1.5" role="group" aria-labelledby={`${id}-label`}>
      <span id={`${id}-label`} className="text-sm font-medium">
        {props.label}
      </span>
      {props.hint !== undefined && <span className="text-xs text-muted">{props.hint}</span>}
      <div className="flex flex-wrap gap-1.5">
        {props.value.length === 0 ? (
          <span className="text-xs text-muted">（空 = 不限制）</span>
        ) : (
          props.value.map((v) => (
            <RemovableChip
              key={String(v)}
              text={String(v)}
              isDisabled={props.isDisabled}
              onRemove={() => {
                props.onChange(props.value.filter((x) => x !== v));
              }}
            />
          ))
        )}
      </div>
      <div className="flex items-center gap-2">
        <input
          id={id}
          className="h-9 min-w-0 flex-1 rounded-lg border border-field-border bg-field px-2 text-sm"
          value={text}
          placeholder={props.placeholder}
          aria-label={props.label}
          disabled={props.isDisabled}
          onChange={(e) => {
            setText(e.target.value);
          }}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !e.nativeEvent.isComposing) {
              e.preventDefault();
              add();
            }
          }}
        />
        <Button
          isIconOnly
          size="sm"
          variant="secondary"
          aria-label={`添加${props.label}`}
          isDisabled={props.isDisabled}
          onPress={add}
        >
          <Plus size={14} aria-hidden="true" />
        </Button>
      </div>
      {open.length > 0 && (
        <div className="flex flex-wrap gap-1">
          {open.map((s) => (
            <Button
              key={s}
              size="sm"
              variant="ghost"
              isDisabled={props.isDisabled}
              onPress={() => {
                const parts = parse([s]);
                props.onChange(appendEntries(props.value, parts));
              }}
            >
              {`+${s}`}
            </Button>
          ))}
        </div>
      )}
    </div>
  );
}
