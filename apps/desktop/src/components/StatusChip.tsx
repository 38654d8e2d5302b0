import { Chip } from '@heroui/react';
import type { ReactElement } from 'react';
import type { StatusMeta } from './status';

/** A status as a small chip in its colour. */
export function StatusChip({ status }: { status: StatusMeta }): ReactElement {
  return (
    <Chip size="sm" color={status.color}>
      {status.label}
    </Chip>
  );
}
