// Builds one of the console's test harness pages (apps/desktop/tests/harness)
// with the console's own build settings, into a folder of the suite.
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

export async function buildHarness({ desktopDir, outDir, page }) {
  const vite = await import(pathToFileURL(join(desktopDir, 'node_modules', 'vite', 'dist', 'node', 'index.js')).href);
  await vite.build({
    root: desktopDir,
    configFile: join(desktopDir, 'vite.config.ts'),
    logLevel: 'warn',
    build: {
      outDir,
      emptyOutDir: true,
      rollupOptions: { input: join(desktopDir, 'tests', 'harness', `${page}.html`) },
    },
  });
  return `tests/harness/${page}.html`;
}
