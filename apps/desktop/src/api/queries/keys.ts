// Query keys, one factory per catalogue area. Keys nest, so invalidating
// `codesKeys.all` reaches every codes query and `codesKeys.detail(t)` reaches
// the code and everything below it (its scans).

export type KeyPart = string | number | boolean | null | Readonly<Record<string, unknown>>;

export interface AreaKeys<A extends string> {
  all: readonly [A];
  /** Every list of the area, whatever its filters. */
  lists: () => readonly [A, 'list'];
  list: (filters?: Readonly<Record<string, unknown>>) => readonly [A, 'list', KeyPart];
  /** Every single item of the area. */
  details: () => readonly [A, 'detail'];
  detail: (id: string) => readonly [A, 'detail', string];
  /** Anything else the area reads, under its own name. */
  part: (...parts: KeyPart[]) => readonly [A, ...KeyPart[]];
}

export function areaKeys<A extends string>(area: A): AreaKeys<A> {
  return {
    all: [area],
    lists: () => [area, 'list'],
    list: (filters = {}) => [area, 'list', filters],
    details: () => [area, 'detail'],
    detail: (id) => [area, 'detail', id],
    part: (...parts) => [area, ...parts],
  };
}
