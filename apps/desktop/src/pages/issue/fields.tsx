// Plain labelled form controls of the issuing page: native elements, so
// keyboard use and screen readers work without extra wiring.
import { useId } from 'react';
import type { ReactElement, ReactNode } from 'react';

export const CONTROL =
  'w-full rounded-lg border border-border bg-field-background px-3 py-2 text-sm text-foreground outline-none focus:border-accent focus:ring-2 focus:ring-accent/30 disabled:opacity-60';

interface FieldFrameProps {
  label: ReactNode;
  description?: ReactNode;
  error?: string | null;
  children: (id: string, describedBy: string | undefined) => ReactNode;
}

function FieldFrame({ label, description, error, children }: FieldFrameProps): ReactElement {
  const id = useId();
  const note = description !== undefined || error ? `${id}-note` : undefined;
  return (
    <div className="flex flex-col gap-1">
      <label htmlFor={id} className="text-sm font-medium">
        {label}
      </label>
      {children(id, note)}
      {error ? (
        <p id={note} className="text-xs text-danger" role="status">
          {error}
        </p>
      ) : description !== undefined ? (
        <p id={note} className="text-xs text-muted">
          {description}
        </p>
      ) : null}
    </div>
  );
}

export interface TextInputProps {
  label: ReactNode;
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
  description?: ReactNode;
  error?: string | null;
  type?: 'text' | 'number' | 'url';
  min?: number;
  max?: number;
  onEnter?: () => void;
}

export function TextInput(props: TextInputProps): ReactElement {
  return (
    <FieldFrame label={props.label} description={props.description} error={props.error}>
      {(id, describedBy) => (
        <input
          id={id}
          className={CONTROL}
          type={props.type ?? 'text'}
          value={props.value}
          min={props.min}
          max={props.max}
          placeholder={props.placeholder}
          aria-describedby={describedBy}
          aria-invalid={props.error ? true : undefined}
          onChange={(e) => {
            props.onChange(e.target.value);
          }}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !e.nativeEvent.isComposing && props.onEnter) {
              e.preventDefault();
              props.onEnter();
            }
          }}
        />
      )}
    </FieldFrame>
  );
}

export interface SelectOption {
  value: string;
  label: string;
}

export interface SelectInputProps {
  label: ReactNode;
  value: string;
  options: readonly SelectOption[];
  onChange: (value: string) => void;
  placeholder?: string;
  description?: ReactNode;
  disabled?: boolean;
}

export function SelectInput(props: SelectInputProps): ReactElement {
  return (
    <FieldFrame label={props.label} description={props.description}>
      {(id, describedBy) => (
        <select
          id={id}
          className={CONTROL}
          value={props.value}
          disabled={props.disabled}
          aria-describedby={describedBy}
          onChange={(e) => {
            props.onChange(e.target.value);
          }}
        >
          {props.placeholder !== undefined && (
            <option value="" disabled>
              {props.placeholder}
            </option>
          )}
          {props.options.map((o) => (
            <option key={o.value} value={o.value}>
              {o.label}
            </option>
          ))}
        </select>
      )}
    </FieldFrame>
  );
}
