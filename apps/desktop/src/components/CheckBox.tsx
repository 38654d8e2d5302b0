import { Checkbox, Label } from '@heroui/react';
import type { ReactElement, ReactNode } from 'react';
import { CheckboxContext, CheckboxFieldContext, Provider } from 'react-aria-components';

export interface CheckBoxProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  /** Shown beside the box; without it give `ariaLabel`. */
  label?: ReactNode;
  ariaLabel?: string;
  indeterminate?: boolean;
  isDisabled?: boolean;
  className?: string;
}

/**
 * The component kit's check box with its label. It is a free-standing box
 * even inside a table, whose cells would otherwise claim it as their row's
 * selection box.
 */
export function CheckBox({
  checked,
  onChange,
  label,
  ariaLabel,
  indeterminate = false,
  isDisabled = false,
  className,
}: CheckBoxProps): ReactElement {
  return (
    <Provider
      values={[
        [CheckboxContext, null],
        [CheckboxFieldContext, null],
      ]}
    >
      <Checkbox
        isSelected={checked}
        isIndeterminate={indeterminate}
        isDisabled={isDisabled}
        onChange={onChange}
        aria-label={ariaLabel}
        className={className}
      >
        <Checkbox.Content className="flex items-center gap-2">
          <Checkbox.Control>
            <Checkbox.Indicator />
          </Checkbox.Control>
          {label !== undefined && <Label className="text-sm">{label}</Label>}
        </Checkbox.Content>
      </Checkbox>
    </Provider>
  );
}
