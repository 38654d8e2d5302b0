import { Label, Switch } from '@heroui/react';
import type { ReactElement, ReactNode } from 'react';

export interface ToggleSwitchProps {
  label: ReactNode;
  isSelected: boolean;
  onChange: (selected: boolean) => void;
  /** Shown on hover. */
  title?: string;
  isDisabled?: boolean;
  /** The label read by screen readers when the visible one says less. */
  ariaLabel?: string;
}

export function ToggleSwitch(props: ToggleSwitchProps): ReactElement {
  return (
    <Switch
      isSelected={props.isSelected}
      onChange={props.onChange}
      isDisabled={props.isDisabled ?? false}
      aria-label={props.ariaLabel}
    >
      <span title={props.title} className="inline-flex items-center gap-2">
        <Switch.Control>
          <Switch.Thumb />
        </Switch.Control>
        <Switch.Content>
          <Label className="text-sm">{props.label}</Label>
        </Switch.Content>
      </span>
    </Switch>
  );
}
