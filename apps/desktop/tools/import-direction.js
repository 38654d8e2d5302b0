import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const srcDir = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'src');

// Imports flow one way: app → shell/pages → the building blocks below them.
// A page never imports another page; building blocks never reach upwards.
const rank = {
  app: 3,
  shell: 2,
  pages: 2,
};
const lowest = 1;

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
            "'{{from}}' must not import from '{{to}}' (imports flow app → pages → components/api/session).",
          crossPage: "Pages must not import each other ('{{from}}' → '{{to}}').",
        },
      },
      create(context) {
        const file = context.filename;
        const from = place(file);
        if (!from) return {};
        function check(node) {
          const spec = node?.value;
          if (typeof spec !== 'string') return;
          const target = resolveTarget(file, spec);
          if (!target) return;
          const to = place(target);
          if (!to || to.layer === 'test') return;
          const fromRank = rank[from.layer] ?? lowest;
          const toRank = rank[to.layer] ?? lowest;
          if (to.layer === 'app' && from.layer !== 'app') {
            context.report({ node, messageId: 'upward', data: { from: from.layer, to: to.layer } });
          } else if (toRank > lowest && from.layer !== to.layer && toRank >= fromRank) {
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
