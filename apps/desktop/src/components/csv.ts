// The console's one CSV reader and writer (RFC 4180): fields separated by
// ",", records by CRLF, a field holding a comma, a quote or a line break
// enclosed in quotes with inner quotes doubled.

export type CsvCell = string | number | boolean | null | undefined;
export type CsvRow = readonly CsvCell[];

const BOM = '\uFEFF';
const NEEDS_QUOTES = /[",\r\n]/;
// A spreadsheet runs a cell that starts like this as a formula.
const FORMULA_START = /^[=+\-@]/;

function cellText(cell: CsvCell): string {
  if (cell === null || cell === undefined) return '';
  if (typeof cell !== 'string') return String(cell);
  // Text from outside must not become a formula when the file is opened;
  // numbers are written as they are (a negative number stays a number).
  return FORMULA_START.test(cell) ? `'${cell}` : cell;
}

function field(cell: CsvCell): string {
  const text = cellText(cell);
  return NEEDS_QUOTES.test(text) ? `"${text.replaceAll('"', '""')}"` : text;
}

/** The rows as CSV text, every record ended by CRLF. */
export function formatCsv(rows: readonly CsvRow[]): string {
  return rows.map((row) => `${row.map(field).join(',')}\r\n`).join('');
}

export class CsvError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'CsvError';
  }
}

/**
 * The records of a CSV text. A leading byte-order mark is dropped; CRLF, LF
 * and CR all end a record; empty lines are skipped. A quoted field that is
 * never closed fails with a CsvError naming its line.
 */
export function parseCsv(text: string): string[][] {
  const input = text.startsWith(BOM) ? text.slice(1) : text;
  const records: string[][] = [];
  let record: string[] = [];
  let value = '';
  let quoted = false;
  let line = 1;
  let quoteLine = 1;
  let touched = false;

  const endField = (): void => {
    record.push(value);
    value = '';
  };
  const endRecord = (): void => {
    endField();
    if (touched || record.length > 1 || record[0] !== '') records.push(record);
    record = [];
    touched = false;
  };

  for (let i = 0; i < input.length; i += 1) {
    const c = input.charAt(i);
    if (quoted) {
      if (c === '"') {
        if (input[i + 1] === '"') {
          value += '"';
          i += 1;
        } else {
          quoted = false;
        }
      } else {
        if (c === '\n' || (c === '\r' && input[i + 1] !== '\n')) line += 1;
        value += c;
      }
      continue;
    }
    if (c === '"' && value === '') {
      quoted = true;
      touched = true;
      quoteLine = line;
    } else if (c === ',') {
      endField();
      touched = true;
    } else if (c === '\r' || c === '\n') {
      if (c === '\r' && input[i + 1] === '\n') i += 1;
      endRecord();
      line += 1;
    } else {
      value += c;
    }
  }
  if (quoted) throw new CsvError(`CSV 第 ${quoteLine} 行的引号没有闭合`);
  if (value !== '' || record.length > 0 || touched) endRecord();
  return records;
}

/**
 * A CSV download: rows are written with a byte-order mark, so spreadsheet
 * programs read the Chinese text as UTF-8; text (the backend's own export)
 * is saved as it came.
 */
export function csvFile(content: string | readonly CsvRow[]): Blob {
  const text = typeof content === 'string' ? content : BOM + formatCsv(content);
  return new Blob([text], { type: 'text/csv;charset=utf-8' });
}
