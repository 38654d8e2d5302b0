import { parseCsv } from './csv';

const CHUNK = 256 * 1024;

/**
 * Where the next chunk of `text` from `start` may end: just after the last
 * record break within about CHUNK characters that lies outside a quoted
 * field (quotes open a field only at its start, as the reader has it).
 */
export function chunkEnd(text: string, start: number, size: number = CHUNK): number {
  const limit = Math.min(text.length, start + size);
  let quoted = false;
  let fieldStart = true;
  let cut = -1;
  for (let i = start; i < limit; i += 1) {
    const c = text.charCodeAt(i);
    if (quoted) {
      if (c === 34) {
        if (text.charCodeAt(i + 1) === 34) i += 1;
        else quoted = false;
      }
      continue;
    }
    if (c === 34 && fieldStart) {
      quoted = true;
      fieldStart = false;
    } else if (c === 10 || c === 13) {
      fieldStart = true;
      cut = i + 1;
    } else {
      fieldStart = c === 44;
    }
  }
  // No break in reach (a huge field): take everything up to the next break.
  if (limit === text.length || cut === -1) return limit === text.length ? limit : text.length;
  return cut;
}

/**
 * The records of a large CSV text, read a chunk at a time with a pause
 * between chunks so the page stays responsive; `onProgress` gets the share
 * read so far (0 to 1). Rejects with the reader's CsvError, or with an
 * AbortError when `signal` fires.
 */
export async function parseCsvInChunks(
  text: string,
  onProgress: (share: number) => void,
  signal?: AbortSignal,
): Promise<string[][]> {
  const records: string[][] = [];
  let start = 0;
  while (start < text.length) {
    if (signal?.aborted) throw new DOMException('aborted', 'AbortError');
    const end = chunkEnd(text, start);
    for (const r of parseCsv(text.slice(start, end))) records.push(r);
    start = end;
    onProgress(start / text.length);
    if (start < text.length) await new Promise((resolve) => setTimeout(resolve, 0));
  }
  return records;
}
