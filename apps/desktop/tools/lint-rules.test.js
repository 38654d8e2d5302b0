// @vitest-environment node
import path from 'node:path';
import { ESLint } from 'eslint';
import { describe, expect, it } from 'vitest';

const root = path.resolve(import.meta.dirname, '..');

describe('the console lint', () => {
  it('refuses an import cycle', async () => {
    // Only the import rules matter here: without the type-aware parser the
    // check needs no TypeScript program and stays quick on a busy machine.
    const eslint = new ESLint({
      cwd: root,
      ignore: false,
      overrideConfig: { languageOptions: { parserOptions: { projectService: false } } },
    });
    const results = await eslint.lintFiles([path.join(root, 'tools/fixtures/cycle/first.js')]);
    const rules = results.flatMap((r) => r.messages.map((m) => m.ruleId));
    expect(rules).toContain('import-x/no-cycle');
  }, 300_000);
});
