import type { HighlighterCore, ThemedToken } from 'shiki/core';

export const CODE_THEME = 'dark-plus';

// Each grammar is its own chunk, fetched the first time a block needs it.
const GRAMMARS: Record<string, () => Promise<{ default: unknown }>> = {
  typescript: () => import('shiki/langs/typescript.mjs'),
  javascript: () => import('shiki/langs/javascript.mjs'),
  tsx: () => import('shiki/langs/tsx.mjs'),
  jsx: () => import('shiki/langs/jsx.mjs'),
  json: () => import('shiki/langs/json.mjs'),
  bash: () => import('shiki/langs/bash.mjs'),
  shell: () => import('shiki/langs/shell.mjs'),
  python: () => import('shiki/langs/python.mjs'),
  sql: () => import('shiki/langs/sql.mjs'),
  rust: () => import('shiki/langs/rust.mjs'),
  go: () => import('shiki/langs/go.mjs'),
  yaml: () => import('shiki/langs/yaml.mjs'),
  toml: () => import('shiki/langs/toml.mjs'),
  markdown: () => import('shiki/langs/markdown.mjs'),
  html: () => import('shiki/langs/html.mjs'),
  css: () => import('shiki/langs/css.mjs'),
  diff: () => import('shiki/langs/diff.mjs'),
};

export function isKnownLanguage(lang: string): boolean {
  return Object.hasOwn(GRAMMARS, lang);
}

let highlighter: Promise<HighlighterCore> | undefined;
const loading = new Map<string, Promise<void>>();

function shared(): Promise<HighlighterCore> {
  highlighter ??= (async () => {
    const [{ createHighlighterCore }, { createJavaScriptRegexEngine }, theme] = await Promise.all([
      import('shiki/core'),
      import('shiki/engine/javascript'),
      import('shiki/themes/dark-plus.mjs'),
    ]);
    return createHighlighterCore({
      themes: [theme.default],
      langs: [],
      engine: createJavaScriptRegexEngine(),
    });
  })();
  // A failed start is not kept, so a later block may try again.
  highlighter.catch(() => {
    highlighter = undefined;
  });
  return highlighter;
}

async function withLanguage(core: HighlighterCore, lang: string): Promise<void> {
  if (core.getLoadedLanguages().includes(lang)) return;
  let pending = loading.get(lang);
  if (!pending) {
    const load = GRAMMARS[lang];
    if (!load) throw new Error(`unknown language ${lang}`);
    pending = load().then((grammar) => core.loadLanguage(grammar.default as never));
    loading.set(lang, pending);
    pending.catch(() => loading.delete(lang));
  }
  await pending;
}

export interface HighlightedCode {
  lines: ThemedToken[][];
  background?: string;
  foreground?: string;
}

/** Tokens of the code in the shared theme; rejects when it cannot be highlighted. */
export async function highlight(code: string, lang: string): Promise<HighlightedCode> {
  if (!isKnownLanguage(lang)) throw new Error(`unknown language ${lang}`);
  const core = await shared();
  await withLanguage(core, lang);
  const result = core.codeToTokens(code, { lang, theme: CODE_THEME });
  const out: HighlightedCode = { lines: result.tokens };
  if (result.bg !== undefined) out.background = result.bg;
  if (result.fg !== undefined) out.foreground = result.fg;
  return out;
}
