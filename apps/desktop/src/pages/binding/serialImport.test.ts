// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { BulkSerializeResult } from '@/api/catalogue/trace';
import {
  CLOSED_GATE,
  INITIAL_MAPPING,
  canImport,
  columnChoices,
  currentResult,
  importKey,
  importReport,
  importRows,
  problemCount,
  templateText,
} from './serialImport';
import type { ColumnMapping, GateState } from './serialImport';

const records = [
  ['token', 'serial', 'lot', 'mfgDate'],
  ['BW1abc', 'SN-9', 'L1', '2026-06-01'],
  ['BW1def', ' SN-10 ', '', ''],
  ['BW1ghi'],
];

const check: BulkSerializeResult = { dryRun: true, bound: 2, errors: [] };

describe('serial import mapping', () => {
  it('offers each column of the first line with its first 12 characters', () => {
    expect(
      columnChoices([['token', 'serial', 'a very long header name']]).map((c) => c.label),
    ).toEqual(['第 1 列(token)', '第 2 列(serial)', '第 3 列(a very long )']);
    expect(columnChoices([['', 'x']])[0]?.label).toBe('第 1 列');
    expect(columnChoices([])).toEqual([]);
  });

  it.each<[string, Partial<ColumnMapping>, unknown[]]>([
    [
      'the initial mapping without the header',
      {},
      [
        { token: 'BW1abc', serial: 'SN-9' },
        { token: 'BW1def', serial: 'SN-10' },
        { token: 'BW1ghi', serial: '' },
      ],
    ],
    [
      'lot and date mapped',
      { lot: 2, mfgDate: 3 },
      [
        { token: 'BW1abc', serial: 'SN-9', lot: 'L1', mfgDate: '2026-06-01' },
        { token: 'BW1def', serial: 'SN-10', lot: '', mfgDate: '' },
        { token: 'BW1ghi', serial: '', lot: '', mfgDate: '' },
      ],
    ],
    [
      'swapped columns',
      { token: 1, serial: 0 },
      [
        { token: 'SN-9', serial: 'BW1abc' },
        { token: 'SN-10', serial: 'BW1def' },
        { token: '', serial: 'BW1ghi' },
      ],
    ],
  ])('%s', (_, change, rows) => {
    expect(importRows(records, { ...INITIAL_MAPPING, ...change })).toEqual(rows);
  });

  it('reads the first line as data when the header switch is off', () => {
    expect(importRows(records, { ...INITIAL_MAPPING, header: false })).toHaveLength(4);
    expect(importRows([records[0] ?? []], INITIAL_MAPPING)).toEqual([]);
  });
});

describe('check-then-import gate', () => {
  const key = importKey('sku-1', 3, INITIAL_MAPPING);
  const checked: GateState = { result: check, key };

  it('opens only right after a check of this very import', () => {
    expect(canImport(CLOSED_GATE, key)).toBe(false);
    expect(canImport(checked, key)).toBe(true);
    const imported: GateState = { result: { ...check, dryRun: false }, key };
    expect(canImport(imported, key)).toBe(false);
    expect(currentResult(imported, key)?.dryRun).toBe(false);
  });

  it.each<[string, string]>([
    ['another SKU', importKey('sku-2', 3, INITIAL_MAPPING)],
    ['edited text', importKey('sku-1', 4, INITIAL_MAPPING)],
    ['the header switch', importKey('sku-1', 3, { ...INITIAL_MAPPING, header: false })],
    [
      'swapped code and serial columns',
      importKey('sku-1', 3, { ...INITIAL_MAPPING, token: 1, serial: 0 }),
    ],
    ['a lot column', importKey('sku-1', 3, { ...INITIAL_MAPPING, lot: 2 })],
    ['a date column', importKey('sku-1', 3, { ...INITIAL_MAPPING, mfgDate: 3 })],
  ])('%s discards the check', (_, changed) => {
    expect(changed).not.toBe(key);
    expect(currentResult(checked, changed)).toBeNull();
    expect(canImport(checked, changed)).toBe(false);
  });

  it('counts problem rows beyond the listed ones', () => {
    const errors = Array.from({ length: 3 }, () => ({ reason: 'x' }));
    expect(problemCount({ dryRun: false, bound: 1, errors })).toBe(3);
    expect(problemCount({ dryRun: false, bound: 1, errors, errorCount: 70 })).toBe(70);
    expect(importReport({ dryRun: false, bound: 5, errors: [] })).toBe(
      '导入完成:成功绑定 5 个一物一码。',
    );
    expect(importReport({ dryRun: false, bound: 5, errors, errorCount: 70 })).toBe(
      '导入完成:成功绑定 5 个一物一码,70 行有问题(见下)。',
    );
  });

  it('writes the template with a line feed after each line', () => {
    expect(templateText()).toBe(
      'token,serial,lot,mfgDate\nBW1xxxxxxxxxx,SN-0001,L2026A,2026-06-01\nBW1yyyyyyyyyy,SN-0002,L2026A,2026-06-01\n',
    );
  });
});
