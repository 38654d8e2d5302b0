// Which of the component kit's stylesheets the console needs: every kit
// component that the sources import, followed through the kit's own modules
// to the style variants they use (a Select also draws a popover and a list
// box). src/shell/kit.css imports exactly these, in the kit's own order, and
// loads with the layout; src/styles.css imports those of the code that runs
// before it (start-up and the login page), also in the kit's order.
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';

const root = path.resolve(import.meta.dirname, '..');
const kit = path.join(root, 'node_modules', '@heroui', 'react', 'dist');
const styles = path.join(root, 'node_modules', '@heroui', 'styles', 'dist', 'components');

function sourceFiles(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const full = path.join(dir, e.name);
    if (e.isDirectory()) return e.name === 'test' ? [] : sourceFiles(full);
    return /\.tsx?$/.test(e.name) && !/\.test\.tsx?$/.test(e.name) ? [full] : [];
  });
}

const names = (list) =>
  list
    .split(',')
    .map(
      (n) =>
        n
          .trim()
          .replace(/^type\s+/, '')
          .split(/\s+as\s+/)[0],
    )
    .filter(Boolean);

/** Kit names the given sources (all by default) import, with a file that imports each. */
export function importedKitNames(files = sourceFiles(path.join(root, 'src'))) {
  const out = new Map();
  for (const file of files) {
    const text = readFileSync(file, 'utf8');
    for (const m of text.matchAll(/import\s+(type\s+)?\{([^}]*)\}\s*from\s*'@heroui\/react'/g)) {
      if (m[1]) continue;
      for (const n of names(m[2])) if (!out.has(n)) out.set(n, path.relative(root, file));
    }
  }
  return out;
}

function kitExports() {
  const out = new Map();
  const index = readFileSync(path.join(kit, 'index.js'), 'utf8');
  for (const m of index.matchAll(/export\s*\{([^}]*)\}\s*from\s*'(\.[^']+)'/g))
    for (const n of names(m[1])) out.set(n, path.join(kit, m[2]));
  return out;
}

/** The kit's style folders (e.g. "select") by the variants they export. */
function variantFolders() {
  const out = new Map();
  for (const e of readdirSync(styles, { withFileTypes: true })) {
    if (!e.isDirectory()) continue;
    const text = readFileSync(path.join(styles, e.name, 'index.js'), 'utf8');
    for (const m of text.matchAll(/(\w+Variants)/g)) out.set(m[1], e.name);
  }
  return out;
}

/** The stylesheets (names below components/, without ".css") that `imported` needs. */
export function neededStylesheets(imported = importedKitNames()) {
  const exports = kitExports();
  const folders = variantFolders();
  const needed = new Set();
  const seen = new Set();
  const queue = [];
  for (const n of imported.keys()) {
    const file = exports.get(n);
    if (file) queue.push(file);
  }
  while (queue.length) {
    const file = queue.pop();
    if (seen.has(file)) continue;
    seen.add(file);
    const text = readFileSync(file, 'utf8');
    for (const m of text.matchAll(/(?:import|export)\s*\{([^}]*)\}\s*from\s*'([^']+)'/g)) {
      if (m[2] === '@heroui/styles') {
        for (const n of names(m[1])) if (folders.has(n)) needed.add(folders.get(n));
      } else if (m[2].startsWith('.')) {
        queue.push(path.resolve(path.dirname(file), m[2]));
      }
    }
  }
  return needed;
}

/** The kit's order of its component stylesheets. */
export function kitOrder() {
  const index = readFileSync(path.join(styles, 'index.css'), 'utf8');
  return [...index.matchAll(/@import\s+"\.\/([\w-]+)\.css"/g)].map((m) => m[1]);
}

function resolveSource(from, spec) {
  let base;
  if (spec.startsWith('@/')) base = path.join(root, 'src', spec.slice(2));
  else if (spec.startsWith('.')) base = path.resolve(path.dirname(from), spec);
  else return undefined;
  for (const file of [base, `${base}.ts`, `${base}.tsx`, path.join(base, 'index.ts')])
    if (/\.tsx?$/.test(file) && existsSync(file)) return file;
  return undefined;
}

/**
 * The sources that can run before the layout has loaded: everything the entry
 * and the login page reach, through static and dynamic imports, except the
 * route table's own lazy imports (the layout and the other pages).
 */
export function startupFiles() {
  const table = path.join(root, 'src', 'app', 'routes.tsx');
  const seen = new Set();
  const queue = [
    path.join(root, 'src', 'main.tsx'),
    path.join(root, 'src', 'pages', 'login', 'LoginRoute.tsx'),
  ];
  while (queue.length) {
    const file = queue.pop();
    if (seen.has(file)) continue;
    seen.add(file);
    const text = readFileSync(file, 'utf8');
    const specs = [...text.matchAll(/(?:^|[\s;])(?:import|export)\s[^'"]*?from\s*'([^']+)'/g)];
    if (file !== table) specs.push(...text.matchAll(/\bimport\(\s*'([^']+)'\s*\)/g));
    for (const m of specs) {
      if (/^import\s+type\s/.test(m[0].trim())) continue;
      const target = resolveSource(file, m[1]);
      if (target) queue.push(target);
    }
  }
  return [...seen];
}

/** The files and folders (relative to src/) whose utilities src/styles.css holds. */
export function utilitySources() {
  const css = readFileSync(path.join(root, 'src', 'styles.css'), 'utf8');
  return [...css.matchAll(/@source\s+'\.\/([^']+)'/g)].map((m) => m[1]);
}

/** The component stylesheets a stylesheet of src/ imports, in its order. */
export function importedStylesheets(file = 'styles.css') {
  const css = readFileSync(path.join(root, 'src', file), 'utf8');
  return [...css.matchAll(/@import\s+'@heroui\/styles\/components\/([\w-]+)\.css'/g)].map(
    (m) => m[1],
  );
}
