import { describe, expect, it } from 'vitest';
import { nodeInput, nodeText, recordedText, skuRows, stageView } from './trace';

describe('trace nodes', () => {
  it.each([
    [{ note: '抽检合格' }, '抽检合格'],
    [{ note: '' }, ''],
    [{ note: '   ' }, ''],
    [{ temp: 4 }, 'temp:4'],
    [{ note: '', temp: 4 }, 'temp:4'],
    [
      { carrier: 'SF', legs: ['杭州', '上海'], box: { w: 2 } },
      'carrier:SF · legs:杭州、上海 · box:(w:2)',
    ],
    [{}, ''],
  ])('shows %j as %j', (data, text) => {
    expect(nodeText({ id: 'n', stage: 'qc', data, ts: 0 })).toBe(text);
  });

  it('names known stages and shows others raw', () => {
    expect(stageView('qc')).toEqual({ label: '质检', tone: 'warning' });
    expect(stageView('logistics')).toEqual({ label: '物流', tone: 'secondary' });
    expect(stageView('packing')).toEqual({ label: 'packing', tone: 'default' });
    expect(recordedText('qc')).toBe('已录入质检节点');
  });

  it('sends the trimmed token, and a note only when one was typed', () => {
    expect(nodeInput('  T0k3n  ', 'retail', '  门店 ')).toEqual({
      token: 'T0k3n',
      stage: 'retail',
      data: { note: '门店' },
    });
    expect(nodeInput('T', 'qc', '   ')).toEqual({ token: 'T', stage: 'qc' });
  });
});

describe('SKU static trace', () => {
  it('labels known fields, keeps others and the record order', () => {
    expect(
      skuRows({ origin: 'CN', lot: null, grade: 'A', certifications: ['有机', 'SC'] }),
    ).toEqual([
      { field: 'origin', label: '产地', value: 'CN' },
      { field: 'lot', label: '批号', value: '—' },
      { field: 'grade', label: 'grade', value: 'A' },
      { field: 'certifications', label: '认证', value: '有机、SC' },
    ]);
    expect(skuRows({ toString: 'x' })[0]?.label).toBe('toString');
  });
});
