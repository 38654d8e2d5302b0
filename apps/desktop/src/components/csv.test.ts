// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { CsvError, csvFile, formatCsv, parseCsv } from './csv';

describe('formatCsv', () => {
  it.each([
    ['plain cells', [['a', 'b']], 'a,b\r\n'],
    ['a comma', [['a,b', 'c']], '"a,b",c\r\n'],
    ['a quote', [['say "hi"']], '"say ""hi"""\r\n'],
    ['line breaks', [['one\ntwo', 'x\r\ny']], '"one\ntwo","x\r\ny"\r\n'],
    ['empty and missing cells', [['', null, undefined, 'z']], ',,,z\r\n'],
    ['numbers, negative ones included, and booleans', [[1, -2.5, true]], '1,-2.5,true\r\n'],
    ['Chinese text', [['赋码', '中台']], '赋码,中台\r\n'],
    ['several records', [['a'], ['b']], 'a\r\nb\r\n'],
  ])('writes %s', (_name, rows, text) => {
    expect(formatCsv(rows)).toBe(text);
  });

  it.each(['=1+1', '+1', '-1', '@SUM(A1)', '=HYPERLINK("http://x","y")'])(
    'neutralises the formula-like text %s',
    (cell) => {
      const [record] = parseCsv(formatCsv([[cell]]));
      expect(record).toEqual([`'${cell}`]);
    },
  );

  it('leaves text alone that only contains formula characters later', () => {
    expect(formatCsv([['a=b', 'x-1', 'mail@example.com']])).toBe('a=b,x-1,mail@example.com\r\n');
  });
});

describe('parseCsv', () => {
  it.each([
    [
      'CRLF records',
      'a,b\r\nc,d\r\n',
      [
        ['a', 'b'],
        ['c', 'd'],
      ],
    ],
    ['LF and CR records', 'a\nb\rc', [['a'], ['b'], ['c']]],
    [
      'a byte-order mark',
      '\uFEFFtoken,seq\r\nT1,1',
      [
        ['token', 'seq'],
        ['T1', '1'],
      ],
    ],
    [
      'quoted commas, quotes and line breaks',
      '"a,b","say ""hi""","x\r\ny"\r\n',
      [['a,b', 'say "hi"', 'x\r\ny']],
    ],
    ['empty fields', ',,\r\n""', [['', '', ''], ['']]],
    ['skipped empty lines', 'a\r\n\r\n\r\nb\r\n', [['a'], ['b']]],
    ['no trailing line break', 'a,b', [['a', 'b']]],
    ['nothing', '', []],
  ])('reads %s', (_name, text, rows) => {
    expect(parseCsv(text)).toEqual(rows);
  });

  it('names the line of a quote that is never closed', () => {
    expect(() => parseCsv('a\r\n"b\r\nc')).toThrow(new CsvError('CSV 第 2 行的引号没有闭合'));
  });

  it('reads back what it wrote', () => {
    const rows = [
      ['token', '备注', 'url'],
      ['T1', '含,逗号 与 "引号"\n和换行', 'https://x.example/?a=1&b=2'],
      ['T2', '', ''],
    ];
    expect(parseCsv(formatCsv(rows))).toEqual(rows);
  });
});

describe('csvFile', () => {
  it('starts written rows with a byte-order mark and keeps given text as it is', async () => {
    const written = new Uint8Array(await csvFile([['a']]).arrayBuffer());
    expect([...written.slice(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
    expect(await csvFile('seq,token\r\n').text()).toBe('seq,token\r\n');
    expect(csvFile('x').type).toBe('text/csv;charset=utf-8');
  });
});
