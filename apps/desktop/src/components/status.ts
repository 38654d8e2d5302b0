/** The chip colours of the component kit. */
export type ChipColor = 'default' | 'accent' | 'success' | 'warning' | 'danger';

export interface StatusMeta {
  label: string;
  color: ChipColor;
}

/** A status's label and colour from `table`; an unknown status is shown raw in `fallback`. */
export function lookupStatus(
  table: Readonly<Record<string, StatusMeta>>,
  status: string,
  fallback: ChipColor,
): StatusMeta {
  const known = Object.hasOwn(table, status) ? table[status] : undefined;
  return known ?? { label: status, color: fallback };
}
