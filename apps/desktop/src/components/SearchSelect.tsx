import { ComboBox, Input, Label, ListBox } from '@heroui/react';
import type { ReactElement } from 'react';

export interface SearchOption {
  value: string;
  label: string;
}

export interface SearchSelectProps {
  label: string;
  /** The chosen option's value; "" while nothing is chosen. */
  value: string;
  options: readonly SearchOption[];
  onChange: (value: string) => void;
  placeholder?: string;
  isDisabled?: boolean;
  className?: string;
}

/** A choice among many options, narrowed by typing. */
export function SearchSelect(props: SearchSelectProps): ReactElement {
  const known = props.options.some((o) => o.value === props.value);
  return (
    <ComboBox
      className={props.className ?? 'flex flex-col gap-1'}
      value={known ? props.value : null}
      onChange={(key) => {
        if (key !== null) props.onChange(String(key));
      }}
      isDisabled={props.isDisabled ?? false}
      menuTrigger="focus"
    >
      <Label>{props.label}</Label>
      <ComboBox.InputGroup>
        <Input placeholder={props.placeholder} />
        <ComboBox.Trigger />
      </ComboBox.InputGroup>
      <ComboBox.Popover>
        <ListBox>
          {props.options.map((o) => (
            <ListBox.Item key={o.value} id={o.value} textValue={o.label}>
              {o.label}
              <ListBox.ItemIndicator />
            </ListBox.Item>
          ))}
        </ListBox>
      </ComboBox.Popover>
    </ComboBox>
  );
}
