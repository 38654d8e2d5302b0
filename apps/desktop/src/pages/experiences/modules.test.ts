// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  MODULE_GROUPS,
  MODULES,
  checkRedirect,
  embedCode,
  hostedLink,
  maxItemsOf,
  moveNode,
  newNode,
  nodeSummary,
  shownSections,
} from './modules';
import { publishedText } from './selection';

const node = (type: string, props: Record<string, unknown> = {}) => ({
  id: `n_${type}`,
  type,
  props,
});

describe('module library', () => {
  it('has every group in order and a fresh id and defaults per new module', () => {
    expect([...new Set(MODULES.map((m) => m.group))]).toEqual([...MODULE_GROUPS]);
    expect(MODULES).toHaveLength(17);
    const a = newNode('Warranty');
    const b = newNode('Warranty');
    expect(a.id).toMatch(/^n_[0-9a-f]{8}$/);
    expect(a.id).not.toBe(b.id);
    expect((a.props.fields as unknown[]).length).toBe(3);
    // Defaults are copies: editing one module leaves the next one as it was.
    (a.props.fields as unknown[]).pop();
    expect((newNode('Warranty').props.fields as unknown[]).length).toBe(3);
    expect(newNode('AdSlot').props).toEqual({ ad_unit_id: '', format: 'banner', min_height: 90 });
  });

  it('moves a module by one and leaves the list alone at either end', () => {
    const list = [node('Text'), node('Image'), node('Link')];
    expect(moveNode(list, 0, -1).map((n) => n.type)).toEqual(['Text', 'Image', 'Link']);
    expect(moveNode(list, 2, 1).map((n) => n.type)).toEqual(['Text', 'Image', 'Link']);
    expect(moveNode(list, 1, -1).map((n) => n.type)).toEqual(['Image', 'Text', 'Link']);
    expect(moveNode(list, 1, 1).map((n) => n.type)).toEqual(['Text', 'Link', 'Image']);
  });

  it.each([
    [node('Text', { text: 't', label: 'l' }), 't'],
    [node('Link', { label: '', url: 'https://x.example' }), 'https://x.example'],
    [node('Form', { title: '登记', fields: [{}, {}] }), '登记'],
    [node('Form', { fields: [{}, {}] }), '2 个字段'],
    [node('Hub', { links: [{}] }), '1 个链接'],
    [node('AccountHub'), 'AccountHub'],
  ])('summarises %j as %s', (n, expected) => {
    expect(nodeSummary(n)).toBe(expected);
  });
});

describe('editor rules', () => {
  it.each([
    ['', null, 'empty'],
    ['notaurl', ['brand.example'], 'not-absolute'],
    ['ftp://brand.example/x', ['brand.example'], 'not-absolute'],
    ['https://brand.example/x', ['brand.example'], 'ok'],
    ['https://m.brand.example/x', ['*.brand.example'], 'ok'],
    ['https://evil.example/x', ['brand.example'], 'not-allowed'],
    // Without the allowlist there is nothing to warn about.
    ['https://evil.example/x', null, 'ok'],
  ])('redirect %j with %j is %s', (value, allow, kind) => {
    expect(checkRedirect(value, allow).kind).toBe(kind);
  });

  it('keeps a wish-list limit only as a whole number above 0', () => {
    expect(['3', '0', '-1', '2.5', '', 'x'].map(maxItemsOf)).toEqual([
      3,
      undefined,
      undefined,
      undefined,
      undefined,
      undefined,
    ]);
  });

  it('shows the known member sections in their order, or all of them', () => {
    expect(shownSections({ sections: ['orders', 'nope', 'points'] })).toEqual(['orders', 'points']);
    expect(shownSections({})).toHaveLength(6);
  });

  it('writes the embed code and the hosted link on the edge base', () => {
    expect(embedCode('https://edge.example/', 'exp_1')).toEqual([
      '<script async src="https://edge.example/embed.js"></script>',
      '<div data-quilora-exp="exp_1"></div>',
    ]);
    expect(embedCode('https://edge.example', 'a"b')[1]).toBe(
      '<div data-quilora-exp="a&#34;b"></div>',
    );
    expect(hostedLink('https://edge.example/', 'exp 1')).toBe('https://edge.example/e/exp%201');
  });

  it('reports downgraded modules after the version', () => {
    expect(publishedText(3, 0)).toBe('已发布 v3');
    expect(publishedText(3, 2)).toBe('已发布 v3 · 2 个未知模块已降级');
  });
});
