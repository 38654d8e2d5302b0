import { describe, expect, it } from 'vitest';
import {
  importedKitNames,
  importedStylesheets,
  kitOrder,
  neededStylesheets,
  startupFiles,
  utilitySources,
} from './kit-styles.js';

const line = (name) => `@import '@heroui/styles/components/${name}.css' layer(components);`;

describe.each([
  ['shell/kit.css', 'every kit component the sources use', () => neededStylesheets()],
  [
    'styles.css',
    'every kit component of the start-up code and the login page',
    () => neededStylesheets(importedKitNames(startupFiles())),
  ],
])('the component kit stylesheets in src/%s', (file, what, need) => {
  const needed = need();
  const imported = importedStylesheets(file);

  it(`cover ${what}, and nothing more`, () => {
    const missing = [...needed].filter((n) => !imported.includes(n)).map(line);
    const unused = imported.filter((n) => !needed.has(n)).map(line);
    expect({ missing, unused }).toEqual({ missing: [], unused: [] });
  });

  it('follow the kit order, which its overrides rely on', () => {
    const order = kitOrder();
    expect(imported).toEqual(order.filter((n) => imported.includes(n)));
  });
});

describe('the stylesheets a kit component needs', () => {
  it('follow a kit component through the kit to the styles it draws with', () => {
    // A select draws its pop-over on the kit's surface.
    const select = neededStylesheets(new Map([['Select', 'x.tsx']]));
    expect([...select].sort()).toEqual(['select', 'surface']);
    expect(neededStylesheets(new Map([['I18nProvider', 'x.tsx']])).size).toBe(0);
  });

  it('of the start-up code come with its utilities in src/styles.css', () => {
    const sources = utilitySources();
    const uncovered = startupFiles()
      .map((f) => f.replace(/.*\/src\//, ''))
      .filter((f) => !sources.some((s) => f === s || f.startsWith(`${s}/`)))
      .map((f) => `@source './${f}';`);
    expect(uncovered).toEqual([]);
  });

  it('of the start-up code include the login page and what it loads later, not the layout', () => {
    const files = startupFiles().map((f) => f.replace(/.*\/src\//, ''));
    expect(files).toEqual(
      expect.arrayContaining([
        'main.tsx',
        'pages/login/LoginPage.tsx',
        'components/ConfirmDialog.tsx',
        'session/ProductAccessGate.tsx',
      ]),
    );
    expect(files.filter((f) => f.startsWith('shell/') && !f.startsWith('shell/theme/'))).toEqual(
      [],
    );
    expect(files.filter((f) => f.startsWith('pages/') && !f.startsWith('pages/login/'))).toEqual(
      [],
    );
  });
});
