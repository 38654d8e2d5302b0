import { Button, DateField, DateRangePicker, RangeCalendar } from '@heroui/react';
import { useState } from 'react';
import type { ComponentProps, ReactElement } from 'react';
import { PRESETS, customPeriod, presetPeriod } from './period';
import type { Period } from './period';

type Range = Parameters<NonNullable<ComponentProps<typeof DateRangePicker>['onChange']>>[0];

export function PeriodPicker({
  period,
  onChange,
}: {
  period: Period;
  onChange: (p: Period) => void;
}): ReactElement {
  // Empty until the user picks a range: no day is assumed for them.
  const [range, setRange] = useState<Range>(null);
  const custom = range ? customPeriod(range.start.toString(), range.end.toString()) : null;
  return (
    <div className="flex flex-wrap items-center gap-2" role="group" aria-label="统计区间">
      {PRESETS.map((p) => (
        <Button
          key={p.preset}
          size="sm"
          variant={period.preset === p.preset ? 'primary' : 'secondary'}
          aria-pressed={period.preset === p.preset}
          onPress={() => {
            onChange(presetPeriod(p.preset, new Date()));
          }}
        >
          {p.label}
        </Button>
      ))}
      <DateRangePicker aria-label="自定义区间" value={range} onChange={setRange}>
        <DateField.Group className="min-w-64">
          <DateField.InputContainer>
            <DateField.Input slot="start">
              {(segment) => <DateField.Segment segment={segment} />}
            </DateField.Input>
            <DateRangePicker.RangeSeparator />
            <DateField.Input slot="end">
              {(segment) => <DateField.Segment segment={segment} />}
            </DateField.Input>
          </DateField.InputContainer>
          <DateField.Suffix>
            <DateRangePicker.Trigger aria-label="打开日历">
              <DateRangePicker.TriggerIndicator />
            </DateRangePicker.Trigger>
          </DateField.Suffix>
        </DateField.Group>
        <DateRangePicker.Popover>
          <RangeCalendar aria-label="选择自定义区间">
            <RangeCalendar.Header>
              <RangeCalendar.Heading />
              <RangeCalendar.NavButton slot="previous" />
              <RangeCalendar.NavButton slot="next" />
            </RangeCalendar.Header>
            <RangeCalendar.Grid>
              <RangeCalendar.GridHeader>
                {(day) => <RangeCalendar.HeaderCell>{day}</RangeCalendar.HeaderCell>}
              </RangeCalendar.GridHeader>
              <RangeCalendar.GridBody>
                {(date) => <RangeCalendar.Cell date={date} />}
              </RangeCalendar.GridBody>
            </RangeCalendar.Grid>
          </RangeCalendar>
        </DateRangePicker.Popover>
      </DateRangePicker>
      <Button
        size="sm"
        variant={period.preset === 'custom' ? 'primary' : 'secondary'}
        isDisabled={custom === null}
        onPress={() => {
          if (custom) onChange(custom);
        }}
      >
        应用自定义区间
      </Button>
    </div>
  );
}
