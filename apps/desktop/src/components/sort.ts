// Sorting in the page, as every table of the console does it: two numbers
// numerically, anything else by zh-CN locale order, a missing value as the
// empty text; descending reverses the comparison.
import type { SortDescriptor } from '@heroui/react';

function textOf(value: unknown): string {
  if (value === null || value === undefined) return '';
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  return JSON.stringify(value);
}

export function compareValues(a: unknown, b: unknown): number {
  if (typeof a === 'number' && typeof b === 'number') return a - b;
  return textOf(a).localeCompare(textOf(b), 'zh-CN');
}

/** A sorted copy of `rows` by the field the descriptor names. */
export function sortRows<T extends object>(rows: readonly T[], sort: SortDescriptor): T[] {
  const key = String(sort.column);
  const sign = sort.direction === 'descending' ? -1 : 1;
  const field = (row: T): unknown => (row as Record<string, unknown>)[key];
  return [...rows].sort((x, y) => sign * compareValues(field(x), field(y)));
}
