import { Button } from '@heroui/react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import { PRESETS, customPeriod, presetPeriod } from './period';
import type { Period } from './period';

const FIELD =
  'rounded-lg border border-border bg-field-background px-2 py-1 text-sm text-foreground outline-none focus:border-accent';

export function PeriodPicker({
  period,
  onChange,
}: {
  period: Period;
  onChange: (p: Period) => void;
}): ReactElement {
  const [start, setStart] = useState('');
  const [end, setEnd] = useState('');
  const custom = customPeriod(start, end);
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
      <DateField label="开始日期" value={start} onChange={setStart} />
      <span className="text-muted" aria-hidden="true">
        ~
      </span>
      <DateField label="结束日期" value={end} onChange={setEnd} />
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

function DateField({
  label,
  value,
  onChange,
}: {
  label: string;
  value: string;
  onChange: (value: string) => void;
}): ReactElement {
  return (
    <input
      type="date"
      aria-label={label}
      className={FIELD}
      value={value}
      onChange={(e) => {
        onChange(e.target.value);
      }}
    />
  );
}
