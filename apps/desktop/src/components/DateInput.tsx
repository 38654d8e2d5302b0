import { DateField, Description, Label } from '@heroui/react';
import { parseDate, type CalendarDate } from '@internationalized/date';
import type { ReactElement, ReactNode } from 'react';

export interface DateInputProps {
  label: ReactNode;
  /** "YYYY-MM-DD", or "" for no date. */
  value: string;
  onChange: (value: string) => void;
  description?: ReactNode;
  isDisabled?: boolean;
  className?: string;
}

function calendarDate(value: string): CalendarDate | null {
  if (!/^\d{4}-\d{2}-\d{2}$/.test(value)) return null;
  try {
    return parseDate(value);
  } catch {
    return null;
  }
}

/** A calendar date typed segment by segment, handed over as "YYYY-MM-DD". */
export function DateInput(props: DateInputProps): ReactElement {
  return (
    <DateField
      className={props.className ?? 'flex flex-col gap-1'}
      value={calendarDate(props.value)}
      granularity="day"
      isDisabled={props.isDisabled ?? false}
      onChange={(next) => {
        props.onChange(next ? next.toString() : '');
      }}
    >
      <Label>{props.label}</Label>
      <DateField.Group>
        <DateField.Input>{(segment) => <DateField.Segment segment={segment} />}</DateField.Input>
      </DateField.Group>
      {props.description !== undefined && <Description>{props.description}</Description>}
    </DateField>
  );
}
