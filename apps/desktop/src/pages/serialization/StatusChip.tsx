import type { ReactElement } from 'react';
import { lifecycleLook } from '@/components/codes';

/** A bound code's status, labelled and coloured as the binding workbench shows it. */
export function StatusChip({ status }: { status: string }): ReactElement {
  const look = lifecycleLook(status);
  return (
    <span
      className="inline-flex rounded-full border px-2 py-0.5 text-xs"
      style={{ color: look.color, borderColor: look.color }}
    >
      {look.label}
    </span>
  );
}
