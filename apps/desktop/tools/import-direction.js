import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const srcDir = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'src');

// Imports flow one way, from a higher rank to a strictly lower one:
// app → shell/pages → components/navigation → auth → session → api/platform/i18n → assets.
// A page never imports another page; nothing reaches upwards or sideways
// into another folder of its own rank; every top folder has a rank.
const rank = {
  app: 6,
  shell: 5,
  pages: 5,
  components: 4,
  navigation: 4,
  auth: 3,
  session: 2,
  api: 1,
  platform: 1,
  i18n: 1,
  experience: 1,
  assets: 0,
};

function isDirectory(file) {
  try {
    return fs.statSync(file).isDirectory();
  } catch {
    return false;
  }
}

function place(file) {
  const rel = path.relative(srcDir, file);
  if (rel.startsWith('..') || path.isAbsolute(rel)) return undefined;
  const parts = rel.split(path.sep);
  // Files at the top of src/ are the entry; a top folder is its own layer.
  if (parts.length === 1 && !isDirectory(file)) return { layer: 'app', page: undefined };
  const layer = parts[0];
  const page = layer === 'pages' && parts.length > 2 ? parts[1] : undefined;
  return { layer, page };
}

function resolveTarget(importer, spec) {
  if (spec.startsWith('@/')) return path.join(srcDir, spec.slice(2));
  if (spec.startsWith('.')) return path.resolve(path.dirname(importer), spec);
  return undefined;
}

export const boundaries = {
  rules: {
    'import-direction': {
      meta: {
        type: 'problem',
        schema: [],
        messages: {
          upward:
            "'{{from}}' must not import from '{{to}}' (imports flow app → shell/pages → components → auth → session → api/platform/i18n).",
          crossPage: "Pages must not import each other ('{{from}}' → '{{to}}').",
          unranked: "The folder '{{layer}}' has no rank in tools/import-direction.js.",
        },
      },
      create(context) {
        const file = context.filename;
        const from = place(file);
        if (!from || from.layer === 'test') return {};
        // Tests may set up whatever they exercise; only cycles concern them.
        const isTest = /\.test\.[jt]sx?$/.test(file);
        function check(node) {
          const spec = node?.value;
          if (typeof spec !== 'string') return;
          const target = resolveTarget(file, spec);
          if (!target) return;
          const to = place(target);
          if (!to || to.layer === 'test') return;
          for (const layer of [from.layer, to.layer]) {
            if (!(layer in rank)) {
              context.report({ node, messageId: 'unranked', data: { layer } });
              return;
            }
          }
          if (from.layer !== to.layer && !isTest && rank[to.layer] >= rank[from.layer]) {
            context.report({ node, messageId: 'upward', data: { from: from.layer, to: to.layer } });
          } else if (
            from.layer === 'pages' &&
            to.layer === 'pages' &&
            from.page !== undefined &&
            to.page !== from.page
          ) {
            context.report({
              node,
              messageId: 'crossPage',
              data: { from: from.page, to: to.page ?? 'pages' },
            });
          }
        }
        return {
          ImportDeclaration: (n) => check(n.source),
          ExportNamedDeclaration: (n) => check(n.source),
          ExportAllDeclaration: (n) => check(n.source),
          ImportExpression: (n) => check(n.source),
        };
      },
    },
  },
};
