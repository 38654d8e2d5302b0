// Starts the local platform server once for the console's tests that talk to
// a real backend. It is found in $ORVANE_BUILD_DIR, else in the repository's
// build/dev or build/asan; without a built server those tests are skipped.
import { existsSync } from 'node:fs';
import path from 'node:path';

const repo = path.resolve(import.meta.dirname, '..', '..', '..');
/** The origin the console's tests run under; the server allows it. */
export const TEST_PAGE_ORIGIN = 'http://127.0.0.1:5113';

function buildDir() {
  const candidates = [
    process.env.ORVANE_BUILD_DIR,
    path.join(repo, 'build', 'dev'),
    path.join(repo, 'build', 'asan'),
  ].filter(Boolean);
  return candidates.find((dir) => existsSync(path.join(dir, 'bin', 'platform-dev')));
}

export default async function setup({ provide }) {
  const dir = buildDir();
  if (!dir) {
    console.warn('[console tests] platform-dev is not built: tests against it are skipped');
    provide('platform', null);
    return undefined;
  }
  const { startPlatform } = await import(
    path.join(repo, 'tests', 'e2e', 'support', 'platform.mjs')
  );
  const platform = await startPlatform({ buildDir: dir, allowOrigins: [TEST_PAGE_ORIGIN] });
  provide('platform', { apiBase: platform.apiBase, password: platform.password });
  return () => platform.stop();
}
