// Small readers for the backend's loosely typed answers: a field of the
// wrong type counts as missing.

export type Json = Record<string, unknown>;

export function isObject(value: unknown): value is Json {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function objects(value: unknown): Json[] {
  return Array.isArray(value) ? value.filter(isObject) : [];
}

/** A list answer, or a list under "data" / "rows" / "items". */
export function listOf(value: unknown): Json[] {
  if (Array.isArray(value)) return objects(value);
  if (isObject(value)) {
    for (const key of ['data', 'rows', 'items']) {
      if (Array.isArray(value[key])) return objects(value[key]);
    }
  }
  return [];
}

export function str(value: unknown): string | undefined {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return undefined;
}

export function text(value: unknown, fallback = ''): string {
  return str(value) ?? fallback;
}

export function num(value: unknown): number | undefined {
  if (typeof value === 'number' && Number.isFinite(value)) return value;
  if (typeof value === 'string' && value.trim() !== '' && Number.isFinite(Number(value)))
    return Number(value);
  return undefined;
}

export function bool(value: unknown): boolean | undefined {
  return typeof value === 'boolean' ? value : undefined;
}

export function strings(value: unknown): string[] {
  return Array.isArray(value) ? value.map(str).filter((v): v is string => v !== undefined) : [];
}

/** A data-scope level 1–5, else the default. */
export function level(value: unknown, fallback = 5): number {
  const n = num(value);
  return n !== undefined && Number.isInteger(n) && n >= 1 && n <= 5 ? n : fallback;
}
