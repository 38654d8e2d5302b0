// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  batchReport,
  boundReport,
  composeLink,
  freshLinkDraft,
  isComplete,
  linkAddress,
  previewOf,
  skuText,
  typeLabel,
} from './target';

describe('link composition', () => {
  it.each([
    ['', 'https://q.example'],
    ['promo', 'https://q.example/promo'],
    ['/promo/spring', 'https://q.example/promo/spring'],
    ['  promo ', 'https://q.example/promo'],
  ])('path %j gives %s', (path, link) => {
    expect(composeLink('q.example', path)).toBe(link);
  });

  it.each<[string, { domain: string; path: string; edited: boolean }, string, string]>([
    ['a fresh link target', freshLinkDraft('q.example'), '', 'https://q.example'],
    [
      'a loaded link before any edit',
      freshLinkDraft('q.example'),
      'https://shop.brand.cn/a?b=1',
      'https://shop.brand.cn/a?b=1',
    ],
    [
      'a loaded link once the path is edited',
      { domain: 'q.example', path: 'new', edited: true },
      'https://shop.brand.cn/a',
      'https://q.example/new',
    ],
    [
      'a loaded link once the domain is chosen',
      { domain: 'go.brand.cn', path: '', edited: true },
      'https://shop.brand.cn/a',
      'https://go.brand.cn',
    ],
  ])('%s', (_, draft, loaded, address) => {
    expect(linkAddress(draft, loaded)).toBe(address);
  });
});

describe('targets and their texts', () => {
  it.each([
    [{ resolutionType: 'url', ref: '', url: 'https://q.example', label: '' }, true],
    [{ resolutionType: 'url', ref: 'x', url: '', label: '' }, false],
    [{ resolutionType: 'sku', ref: 'sku-1', url: '', label: '茶' }, true],
    [{ resolutionType: 'sku', ref: '', url: 'https://x', label: '' }, false],
  ] as const)('%j is complete: %s', (target, complete) => {
    expect(isComplete(target)).toBe(complete);
  });

  it('previews a link by its address and a SKU by its label', () => {
    expect(previewOf({ resolutionType: 'url', ref: '', url: 'https://a.b/c', label: '' })).toEqual({
      type: 'url',
      text: 'https://a.b/c',
    });
    expect(previewOf({ resolutionType: 'sku', ref: 's', url: '', label: '茶' })).toEqual({
      type: 'sku',
      text: '茶',
    });
    expect(previewOf({ resolutionType: 'sku', ref: '', url: '', label: '' })).toBeNull();
    expect(previewOf(null)).toBeNull();
  });

  it('names statuses, types and SKUs as the page shows them', () => {
    expect(typeLabel('url')).toBe('自定义链接');
    expect(typeLabel('other')).toBe('other');
    expect(skuText({ skuName: '龙井 250g', productName: '龙井', skuCode: 'LJ-250' })).toBe(
      '龙井 250g(LJ-250)',
    );
    expect(skuText({ skuName: '', productName: '龙井', skuCode: 'LJ' })).toBe('龙井(LJ)');
    expect(boundReport('改绑', '')).toBe('改绑成功,码已就绪。码不用重印,改动即时生效。');
    expect(batchReport(60, '茶')).toBe('已整批绑定:本批 60 个空白码已就绪 → 茶。');
  });
});
