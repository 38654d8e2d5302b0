/** Page buttons to show for page `page` of `count` (1-based); "…" marks a gap. */
export function pageWindow(page: number, count: number, span = 1): (number | '…')[] {
  if (count <= 1) return [1];
  const keep = new Set<number>([1, count]);
  for (let p = page - span; p <= page + span; p++) if (p >= 1 && p <= count) keep.add(p);
  const pages = [...keep].sort((a, b) => a - b);
  const out: (number | '…')[] = [];
  let prev = 0;
  for (const p of pages) {
    if (p - prev === 2) out.push(prev + 1);
    else if (p - prev > 2) out.push('…');
    out.push(p);
    prev = p;
  }
  return out;
}

/** How many pages `total` rows fill, at least one. */
export function pageCount(total: number, size: number): number {
  return Math.max(1, Math.ceil(total / size));
}

/** The rows of page `page` (1-based), the page kept within the list. */
export function pageRows<T>(rows: readonly T[], page: number, size: number): T[] {
  const p = Math.min(Math.max(1, page), pageCount(rows.length, size));
  return rows.slice((p - 1) * size, p * size);
}
