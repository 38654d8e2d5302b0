import { describe, expect, it } from 'vitest';
import { importedStylesheets, kitOrder, neededStylesheets } from './kit-styles.js';

const line = (name) => `@import '@heroui/styles/components/${name}.css' layer(components);`;

describe('the component kit stylesheets in src/styles.css', () => {
  const needed = neededStylesheets();
  const imported = importedStylesheets();

  it('cover every kit component the sources use, and nothing more', () => {
    const missing = [...needed].filter((n) => !imported.includes(n)).map(line);
    const unused = imported.filter((n) => !needed.has(n)).map(line);
    expect({ missing, unused }).toEqual({ missing: [], unused: [] });
  });

  it('follow the kit order, which its overrides rely on', () => {
    const order = kitOrder();
    expect(imported).toEqual(order.filter((n) => imported.includes(n)));
  });

  it('follow a kit component through the kit to the styles it draws with', () => {
    // A select draws its pop-over on the kit's surface.
    const select = neededStylesheets(new Map([['Select', 'x.tsx']]));
    expect([...select].sort()).toEqual(['select', 'surface']);
    expect(neededStylesheets(new Map([['I18nProvider', 'x.tsx']])).size).toBe(0);
  });
});
