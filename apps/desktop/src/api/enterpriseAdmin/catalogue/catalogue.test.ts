// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  APP_NAMESPACE_ORDER,
  categoryLabel,
  COVERAGE_DOMAINS,
  isPlatformOnlyScope,
  modulePatterns,
  moduleTargets,
  namespaceOfScope,
  patternCovers,
  roleCoverage,
  SCOPE_CATALOGUE,
  SCOPE_PICKER_GROUPS,
} from './catalogue';

describe('the catalogue', () => {
  it('holds 657 distinct scopes in 15 namespaces and 99 categories, 32 of them platform-only', () => {
    const names = SCOPE_CATALOGUE.map((e) => e.name);
    expect(new Set(names).size).toBe(657);
    expect(new Set(names.map(namespaceOfScope)).size).toBe(15);
    expect(new Set(SCOPE_CATALOGUE.map((e) => e.category)).size).toBe(99);
    expect(names.filter(isPlatformOnlyScope)).toHaveLength(32);
    expect(names).toContain('platform:admin');
    expect(SCOPE_CATALOGUE.every((e) => e.description !== '')).toBe(true);
  });

  it.each([
    ['shared:team:manage', 'shared'],
    ['nocolon', 'other'],
    [':x:y', 'other'],
  ])('namespace of %s is %s', (name, ns) => {
    expect(namespaceOfScope(name)).toBe(ns);
  });

  it('labels a category without a label by its raw name', () => {
    expect(categoryLabel('shared-market')).toBe('shared-market');
    expect(categoryLabel('shared-team')).toBe('共享 · 团队管理');
    expect(categoryLabel('other')).toBe('其他');
  });
});

describe('picker groups', () => {
  const names = SCOPE_PICKER_GROUPS.flatMap((g) =>
    g.categories.flatMap((c) => c.scopes.map((s) => s.name)),
  );

  it('offers platform:openclaw:admin but no platform-only scope', () => {
    expect(names).toContain('platform:openclaw:admin');
    expect(names).not.toContain('platform:tenant:read');
    expect(names.some(isPlatformOnlyScope)).toBe(false);
    expect(names).toHaveLength(657 - 32);
  });

  it('orders namespaces by the display order, quilora before site at the end', () => {
    const order = SCOPE_PICKER_GROUPS.map((g) => g.namespace);
    expect(order.slice(0, 3)).toEqual(['launcher', 'shared', 'shop']);
    expect(order.slice(-3)).toEqual(['platform', 'quilora', 'site']);
    expect(SCOPE_PICKER_GROUPS.find((g) => g.namespace === 'platform')?.total).toBe(3);
  });

  it('sorts scopes of a category by name', () => {
    for (const g of SCOPE_PICKER_GROUPS)
      for (const c of g.categories)
        expect(c.scopes.map((s) => s.name)).toEqual(c.scopes.map((s) => s.name).sort());
  });
});

describe('module patterns', () => {
  const all = modulePatterns(true).map((p) => p.pattern);

  it('lists a namespace pattern first, then resource patterns, each once', () => {
    expect(all[0]).toBe('launcher:*');
    expect(new Set(all).size).toBe(all.length);
    expect(all.filter((p) => p === 'ads:campaign:*')).toHaveLength(1);
    const ads = modulePatterns(true).find((p) => p.pattern === 'ads:campaign:*');
    expect(ads?.label).toBe('卖家 · 广告');
    expect(all).toContain('platform:admin:*');
  });

  it('offers platform operators’ patterns only to a platform administrator', () => {
    const enterprise = modulePatterns(false).map((p) => p.pattern);
    expect(enterprise).not.toContain('platform:*');
    expect(enterprise).not.toContain('platform:tenant:*');
    expect(enterprise).toContain('platform:openclaw:*');
    expect(all).toContain('platform:*');
  });

  it('request targets leave out "platform" for everybody else', () => {
    expect(moduleTargets(true).map((t) => t.id)).toEqual([...APP_NAMESPACE_ORDER]);
    expect(moduleTargets(false).map((t) => t.id)).not.toContain('platform');
  });

  it.each([
    ['shared:*', 'shared:team:read', true],
    ['shared:team:*', 'shared:team:read', true],
    ['shared:team:*', 'shared:teams:read', false],
    ['shared:team:read', 'shared:team:read', true],
    ['shared:team:read', 'shared:team:manage', false],
  ])('%s covers %s: %s', (pattern, scope, covered) => {
    expect(patternCovers(pattern, scope)).toBe(covered);
  });
});

describe('coverage', () => {
  it('measures the namespaces of the display order except platform', () => {
    expect(COVERAGE_DOMAINS.map((d) => d.namespace)).not.toContain('platform');
    expect(COVERAGE_DOMAINS.find((d) => d.namespace === 'connect')?.total).toBe(8);
  });

  it('counts held scopes and lists the missing ones sorted', () => {
    const c = roleCoverage(
      ['connect:inbox:read', 'connect:inbox:manage', 'shared:team:read'],
      'connect',
    );
    expect([c.held, c.total]).toEqual([2, 8]);
    expect(c.missing).toEqual([...c.missing].sort());
    expect(c.missing).toHaveLength(6);
  });
});

describe('action patterns', () => {
  it.each([
    ['quilora:*:read', 'quilora:campaign:read', true],
    ['quilora:*:read', 'quilora:campaign:manage', false],
    ['quilora:*:read', 'shop:campaign:read', false],
  ])('%s covers %s: %s', (pattern, scope, covered) => {
    expect(patternCovers(pattern, scope)).toBe(covered);
  });
});
