// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { categoryState, clearShown, selectAllShown, shownGroups, toggleCategory } from './picker';

const any = (): boolean => true;

describe('scope picker rules', () => {
  it('search matches name, description, category label and namespace label, ignoring case', () => {
    const names = (q: string) =>
      shownGroups(q).flatMap((g) => g.categories.flatMap((c) => c.scopes.map((s) => s.name)));
    expect(names('SHARED:TEAM')).toEqual([
      'shared:team:create',
      'shared:team:manage',
      'shared:team:read',
    ]);
    expect(names('团队管理')).toContain('shared:team:read');
    expect(names('沟通')).toHaveLength(8);
    expect(names('no-such-thing')).toEqual([]);
  });

  it('Clear without search keeps what the picker never shows', () => {
    const selected = ['shared:team:read', 'platform:tenant:read', 'custom:thing:do', 'nocolon'];
    expect(clearShown(selected, shownGroups(''), any)).toEqual([
      'platform:tenant:read',
      'custom:thing:do',
      'nocolon',
    ]);
  });

  it('Clear with a search removes only the matching scopes; locked ones stay', () => {
    const selected = ['shared:team:read', 'shared:team:manage', 'connect:inbox:read'];
    const locked = (n: string) => n !== 'shared:team:manage';
    expect(clearShown(selected, shownGroups('shared:team'), locked)).toEqual([
      'shared:team:manage',
      'connect:inbox:read',
    ]);
  });

  it('Select all adds only shown, selectable scopes', () => {
    const out = selectAllShown(
      ['x:y:z'],
      shownGroups('connect:inbox'),
      (n) => n !== 'connect:inbox:manage',
    );
    expect(out.sort()).toEqual(['connect:inbox:read', 'x:y:z']);
  });

  it('a category box is ticked, half-ticked or disabled by its selectable shown scopes', () => {
    const category = shownGroups('')
      .find((g) => g.namespace === 'shared')
      ?.categories.find((c) => c.category === 'shared-team');
    if (!category) throw new Error('no category');
    expect(categoryState(category, new Set(['shared:team:read']), any)).toMatchObject({
      checked: false,
      indeterminate: true,
    });
    const all = new Set(['shared:team:read', 'shared:team:create', 'shared:team:manage']);
    expect(categoryState(category, all, any)).toMatchObject({
      checked: true,
      indeterminate: false,
    });
    expect(categoryState(category, new Set(), () => false)).toMatchObject({ disabled: true });
    expect(toggleCategory(['shared:team:read'], category, any).sort()).toEqual([...all].sort());
    expect(toggleCategory([...all, 'keep:me:x'], category, any)).toEqual(['keep:me:x']);
  });
});
