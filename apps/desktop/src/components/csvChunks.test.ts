import { describe, expect, it } from 'vitest';
import { parseCsv } from './csv';
import { chunkEnd, parseCsvInChunks } from './csvChunks';

describe('reading a CSV text in chunks', () => {
  it('never cuts inside a quoted field', () => {
    const text = 'a,"x\ny",b\nc,d\n';
    // A window ending inside the quoted line break cuts before the record.
    expect(chunkEnd(text, 0, 5)).toBe(text.length);
    expect(chunkEnd(text, 0, 12)).toBe('a,"x\ny",b\n'.length);
    // A quote inside an unquoted field opens nothing.
    expect(chunkEnd('ab"c\nd\n', 0, 6)).toBe(5);
  });

  it('gives the same records as one read, with the progress rising to 1', async () => {
    const lines = ['\uFEFFtoken,serial,note'];
    for (let i = 0; i < 30_000; i++) {
      lines.push(
        `BW${String(i)},SN-${String(i)},"q ""${String(i)}"", with, commas\r\nand a break"`,
      );
    }
    const text = `${lines.join('\r\n')}\r\n`;
    const shares: number[] = [];
    const records = await parseCsvInChunks(text, (s) => shares.push(s));
    expect(records).toEqual(parseCsv(text));
    expect(records).toHaveLength(30_001);
    expect(shares.length).toBeGreaterThan(3);
    expect(shares.at(-1)).toBe(1);
    expect([...shares].sort((a, b) => a - b)).toEqual(shares);
  });

  it('stops when aborted', async () => {
    const controller = new AbortController();
    controller.abort();
    await expect(parseCsvInChunks('a\nb\n', () => undefined, controller.signal)).rejects.toThrow(
      'aborted',
    );
  });
});
