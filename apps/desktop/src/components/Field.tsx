import {
  Description,
  FieldError,
  Header,
  Input,
  Label,
  ListBox,
  Select as KitSelect,
  TextArea as KitTextArea,
  TextField,
} from '@heroui/react';
import type { Key } from '@heroui/react';
import { useId } from 'react';
import type { ReactElement, ReactNode } from 'react';

// The console's form controls, built on the component kit so every page
// looks and behaves alike: a label above, an optional hint or error below,
// the error announced and tied to the control.

const FIELD = 'flex flex-col gap-1';

export interface FieldProps {
  label: ReactNode;
  description?: ReactNode;
  error?: string | null;
  /** Receives the id for the control and the id of its hint or error. */
  children: (id: string, describedBy: string | undefined) => ReactNode;
}

/** A label and hint around a control of the page's own (a tag input, a chip group). */
export function Field({ label, description, error, children }: FieldProps): ReactElement {
  const id = useId();
  const note = description !== undefined || error ? `${id}-note` : undefined;
  return (
    <div className={FIELD}>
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
  /** Shown under the field, which is then marked invalid. */
  error?: string | null;
  type?: 'text' | 'number' | 'url' | 'search' | 'email' | 'password' | 'tel';
  min?: number;
  max?: number;
  isDisabled?: boolean;
  isRequired?: boolean;
  autoFocus?: boolean;
  /** Enter (outside an input method's composition) runs this. */
  onEnter?: () => void;
  className?: string;
}

export function TextInput(props: TextInputProps): ReactElement {
  const invalid = Boolean(props.error);
  return (
    <TextField
      className={props.className ?? FIELD}
      value={props.value}
      onChange={props.onChange}
      type={props.type ?? 'text'}
      isInvalid={invalid}
      isDisabled={props.isDisabled ?? false}
      isRequired={props.isRequired ?? false}
      autoFocus={props.autoFocus ?? false}
      onKeyDown={(e) => {
        if (e.key === 'Enter' && !e.nativeEvent.isComposing && props.onEnter) {
          e.preventDefault();
          props.onEnter();
        }
      }}
    >
      <Label>{props.label}</Label>
      <Input placeholder={props.placeholder} min={props.min} max={props.max} />
      {props.description !== undefined && !invalid && (
        <Description>{props.description}</Description>
      )}
      <FieldError>{props.error}</FieldError>
    </TextField>
  );
}

export interface TextAreaProps {
  label: ReactNode;
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
  /** Visible lines. */
  rows?: number;
  isDisabled?: boolean;
  className?: string;
}

/** A labelled multi-line text field. */
export function TextArea(props: TextAreaProps): ReactElement {
  return (
    <TextField
      className={props.className ?? FIELD}
      value={props.value}
      onChange={props.onChange}
      isDisabled={props.isDisabled ?? false}
    >
      <Label>{props.label}</Label>
      <KitTextArea rows={props.rows ?? 3} placeholder={props.placeholder} />
    </TextField>
  );
}

export interface SelectOption {
  value: string;
  label: string;
  isDisabled?: boolean;
  /** Options with a group are listed under its heading, groups in order of first appearance. */
  group?: string;
}

export interface SelectProps {
  label: ReactNode;
  /** The chosen option's value; "" is a legitimate value (an "all" option) or nothing chosen. */
  value: string;
  options: readonly SelectOption[];
  onChange: (value: string) => void;
  /** Shown while nothing is chosen. */
  placeholder?: string;
  description?: ReactNode;
  error?: string | null;
  isDisabled?: boolean;
  isRequired?: boolean;
  className?: string;
}

// The kit's keys cannot be empty; "" travels under this one.
const EMPTY_KEY = '\u0000';
const toKey = (value: string): string => (value === '' ? EMPTY_KEY : value);
const fromKey = (key: Key): string => (key === EMPTY_KEY ? '' : String(key));

function optionItem(o: SelectOption): ReactElement {
  return (
    <ListBox.Item
      key={toKey(o.value)}
      id={toKey(o.value)}
      textValue={o.label}
      isDisabled={o.isDisabled ?? false}
    >
      {o.label}
      <ListBox.ItemIndicator />
    </ListBox.Item>
  );
}

function groupsOf(
  options: readonly SelectOption[],
): { group: string | undefined; options: SelectOption[] }[] {
  const out: { group: string | undefined; options: SelectOption[] }[] = [];
  for (const o of options) {
    const last = out.find((g) => g.group === o.group);
    if (last) last.options.push(o);
    else out.push({ group: o.group, options: [o] });
  }
  return out;
}

export function Select(props: SelectProps): ReactElement {
  const invalid = Boolean(props.error);
  const known = props.options.some((o) => o.value === props.value);
  return (
    <KitSelect
      className={props.className ?? FIELD}
      value={known ? toKey(props.value) : null}
      onChange={(key) => {
        if (key !== null) props.onChange(fromKey(key));
      }}
      placeholder={props.placeholder ?? '请选择'}
      isInvalid={invalid}
      isDisabled={props.isDisabled ?? false}
      isRequired={props.isRequired ?? false}
    >
      <Label>{props.label}</Label>
      <KitSelect.Trigger>
        <KitSelect.Value />
        <KitSelect.Indicator />
      </KitSelect.Trigger>
      {props.description !== undefined && !invalid && (
        <Description>{props.description}</Description>
      )}
      <FieldError>{props.error}</FieldError>
      <KitSelect.Popover>
        <ListBox>
          {groupsOf(props.options).map(({ group, options }) =>
            group === undefined ? (
              options.map(optionItem)
            ) : (
              <ListBox.Section key={group}>
                <Header className="px-2 pt-2 text-xs font-semibold text-muted">{group}</Header>
                {options.map(optionItem)}
              </ListBox.Section>
            ),
          )}
        </ListBox>
      </KitSelect.Popover>
    </KitSelect>
  );
}
