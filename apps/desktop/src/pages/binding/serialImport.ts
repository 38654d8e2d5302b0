// The serial import's column mapping and its check-then-import gate. A
// check is only good for exactly what was checked: the SKU, the text, the
// header switch and every mapped column. Any change of those discards it, so
// "确认导入" can never send a mapping that was not checked (a swapped code and
// serial column would bind many codes wrongly for good).
import type { BulkSerializeResult } from '@/api/catalogue/trace';

export const PROBLEM_ROWS_SHOWN = 50;

export interface ImportRow {
  token: string;
  serial: string;
  lot?: string;
  mfgDate?: string;
}

/** Zero-based column positions; null: not imported. */
export interface ColumnMapping {
  token: number;
  serial: number;
  lot: number | null;
  mfgDate: number | null;
  /** The first record is a header, not data. */
  header: boolean;
}

export const INITIAL_MAPPING: ColumnMapping = {
  token: 0,
  serial: 1,
  lot: null,
  mfgDate: null,
  header: true,
};

export interface ColumnChoice {
  index: number;
  label: string;
}

/** "第 n 列", followed by the first line's cell (12 characters at most) when it has one. */
export function columnChoices(records: readonly (readonly string[])[]): ColumnChoice[] {
  const first = records[0] ?? [];
  return first.map((cell, index) => {
    const head = Array.from(cell).slice(0, 12).join('');
    return { index, label: `第 ${String(index + 1)} 列${head !== '' ? `(${head})` : ''}` };
  });
}

export function sameColumn(mapping: ColumnMapping): boolean {
  return mapping.token === mapping.serial;
}

/** The data records as import rows; cells are trimmed, missing code or serial cells empty. */
export function importRows(
  records: readonly (readonly string[])[],
  mapping: ColumnMapping,
): ImportRow[] {
  const data = mapping.header ? records.slice(1) : records;
  const out: ImportRow[] = [];
  for (const record of data) {
    if (record.every((cell) => cell.trim() === '')) continue;
    const at = (i: number): string => (record[i] ?? '').trim();
    const row: ImportRow = { token: at(mapping.token), serial: at(mapping.serial) };
    if (mapping.lot !== null) row.lot = at(mapping.lot);
    if (mapping.mfgDate !== null) row.mfgDate = at(mapping.mfgDate);
    out.push(row);
  }
  return out;
}

/** Everything a check covers; two equal keys mean the same import. */
export function importKey(skuId: string, textVersion: number, mapping: ColumnMapping): string {
  const { token, serial, lot, mfgDate, header } = mapping;
  return JSON.stringify([skuId, textVersion, token, serial, lot, mfgDate, header]);
}

export interface GateState {
  result: BulkSerializeResult | null;
  /** The key the result was obtained for. */
  key: string | null;
}

export const CLOSED_GATE: GateState = { result: null, key: null };

/** The last result, while it still describes the current import; else none. */
export function currentResult(gate: GateState, key: string): BulkSerializeResult | null {
  return gate.key === key ? gate.result : null;
}

/** "确认导入" is open only right after a check of exactly this import. */
export function canImport(gate: GateState, key: string): boolean {
  return currentResult(gate, key)?.dryRun === true;
}

/** The number of problem rows, also those the answer did not list. */
export function problemCount(result: BulkSerializeResult): number {
  const counted = (result as { errorCount?: unknown }).errorCount;
  return typeof counted === 'number' ? counted : result.errors.length;
}

export function importReport(result: BulkSerializeResult): string {
  const n = problemCount(result);
  const problems = n > 0 ? `,${String(n)} 行有问题(见下)` : '';
  return `导入完成:成功绑定 ${String(result.bound)} 个一物一码${problems}。`;
}

export function resultHeadline(result: BulkSerializeResult): string {
  return result.dryRun
    ? ` 预检通过 ${String(result.bound)} 个一物一码`
    : ` 已绑定 ${String(result.bound)} 个一物一码`;
}

export const TEMPLATE_NAME = 'quilora-一物一码导入模板.csv';
export const TEMPLATE_LINES = [
  'token,serial,lot,mfgDate',
  'BW1xxxxxxxxxx,SN-0001,L2026A,2026-06-01',
  'BW1yyyyyyyyyy,SN-0002,L2026A,2026-06-01',
] as const;

export function templateText(): string {
  return TEMPLATE_LINES.map((l) => `${l}\n`).join('');
}
