// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  INITIAL_FORM,
  PRESETS,
  canIssue,
  issueCaption,
  issueInput,
  prefixHint,
  typedPrefix,
  withPreset,
  withSegmentDefault,
  withSegmentList,
} from './form';
import type { IssueForm } from './form';

const ready: IssueForm = { ...INITIAL_FORM, segment: 'A1', ref: 'SKU-1' };

describe('issuing form rules', () => {
  it.each([
    ['ab1', 'AB'],
    ['a', 'A'],
    ['x-', 'X-'],
  ])('typing %s into the new prefix keeps %s', (typed, kept) => {
    expect(typedPrefix(typed)).toBe(kept);
  });

  it.each([
    ['', null],
    ['A', '需恰好 2 位字母/数字'],
    ['A-', '需恰好 2 位字母/数字'],
    ['A1', null],
  ])('new prefix %j hints %j', (prefix, hint) => {
    expect(prefixHint(prefix)).toBe(hint);
  });

  it.each<[string, Partial<IssueForm>, boolean]>([
    ['a ready form', {}, true],
    ['no segment chosen', { segment: '' }, false],
    ['a new one-letter prefix', { newSegment: true, newPrefix: 'A' }, false],
    ['a new two-character prefix', { newSegment: true, newPrefix: 'AB' }, true],
    ['a cleared quantity', { quantity: '' }, false],
    ['quantity 1', { quantity: '1' }, true],
    ['quantity 1 000 000', { quantity: '1000000' }, true],
    ['quantity 1 000 001', { quantity: '1000001' }, false],
    ['a fractional quantity', { quantity: '2.5' }, false],
    ['a blank reference', { ref: '  ' }, false],
    ['a link purpose without a link', { purpose: 'url', link: ' ' }, false],
    ['a link purpose with a link', { purpose: 'url', link: 'https://x.example' }, true],
    ['a blank purpose', { purpose: 'blank', ref: '' }, true],
  ])('%s: enabled %s', (_, patch, enabled) => {
    expect(canIssue({ ...ready, ...patch }, false)).toBe(enabled);
  });

  it('is disabled while an issue runs', () => {
    expect(canIssue(ready, true)).toBe(false);
  });

  it.each([
    ['blank', '生成空白码'],
    ['url', '生成空白码 · 去配置直链'],
    ['sku', '生成并设为「一品一码」'],
  ] as const)('caption for %s', (purpose, caption) => {
    expect(issueCaption(purpose)).toBe(caption);
  });

  it('sends a bound batch with its type and trimmed reference', () => {
    const form = { ...ready, purpose: 'sku' as const, ref: ' SKU-9 ', label: ' 春季 ', note: '' };
    expect(issueInput(form, 'k')).toEqual({
      segmentPrefix: 'A1',
      count: 100,
      idempotencyKey: 'k',
      label: '春季',
      resolutionType: 'sku',
      ref: 'SKU-9',
    });
  });

  it('sends link and blank batches without a resolution type or reference', () => {
    for (const purpose of ['url', 'blank'] as const) {
      const body = issueInput({ ...ready, purpose, link: 'https://x.example' }, 'k');
      expect(body).not.toHaveProperty('resolutionType');
      expect(body).not.toHaveProperty('ref');
    }
  });

  it('names a new segment only in new-segment mode', () => {
    const form = { ...ready, newSegment: true, newPrefix: 'zz ', newName: ' 新段 ' };
    expect(issueInput(form, 'k')).toMatchObject({ segmentPrefix: 'ZZ', segmentName: '新段' });
    expect(issueInput({ ...ready, newName: '新段' }, 'k')).not.toHaveProperty('segmentName');
  });

  it('a preset fills an empty batch name and leaves a typed one', () => {
    const promoter = PRESETS.find((p) => p.key === 'promoter');
    if (!promoter) throw new Error('preset missing');
    expect(withPreset(ready, promoter)).toMatchObject({ purpose: 'sku', label: '导购分佣' });
    expect(withPreset({ ...ready, label: '我的批次' }, promoter).label).toBe('我的批次');
  });

  it('a segment with a default purpose brings it along; one without leaves the purpose', () => {
    const segments = [
      { prefix: 'S1', status: 'active', defaultResolutionType: 'sku' as const },
      { prefix: 'S2', status: 'active' },
    ];
    expect(withSegmentDefault({ ...ready, segment: 'S1' }, segments).purpose).toBe('sku');
    expect(
      withSegmentDefault({ ...ready, purpose: 'group', segment: 'S2' }, segments).purpose,
    ).toBe('group');
  });

  it('chooses the first open segment, or new-segment mode when there are none', () => {
    const list = [
      { prefix: 'OLD', status: 'archived' },
      { prefix: 'B2', status: 'active' },
    ];
    expect(withSegmentList(INITIAL_FORM, list).segment).toBe('B2');
    expect(withSegmentList({ ...INITIAL_FORM, segment: 'C3' }, list).segment).toBe('C3');
    expect(withSegmentList(INITIAL_FORM, []).newSegment).toBe(true);
  });
});
