import { Check, Copy } from 'lucide-react';
import { useEffect, useState, type ReactElement } from 'react';
import { highlight, isKnownLanguage, type HighlightedCode } from './highlighter';
import { useCopied } from './useCopied';

export interface CodeBlockProps {
  code: string;
  /** The fence's language tag; empty when it had none. */
  lang: string;
}

export function CodeBlock({ code, lang }: CodeBlockProps): ReactElement {
  const label = lang === '' ? 'text' : lang;
  const [done, setDone] = useState<{ code: string; lang: string; result: HighlightedCode } | null>(
    null,
  );
  const { copied, copy } = useCopied();

  useEffect(() => {
    if (!isKnownLanguage(label)) return;
    let current = true;
    highlight(code, label).then(
      (result) => {
        // A result for code that changed meanwhile is stale.
        if (current) setDone({ code, lang: label, result });
      },
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [code, label]);

  const tokens = done && done.code === code && done.lang === label ? done : null;
  return (
    <div className="group relative my-2 overflow-hidden rounded-lg border border-zinc-700 bg-[#1e1e1e] text-sm">
      <div className="flex items-center justify-between border-b border-zinc-700 px-3 py-1 text-xs text-zinc-300">
        <span data-testid="code-language">{label}</span>
        <button
          type="button"
          className="inline-flex items-center gap-1 rounded px-1.5 py-0.5 hover:bg-zinc-700 focus-visible:outline focus-visible:outline-2"
          onClick={() => void copy(code)}
          aria-label={copied ? '已复制' : '复制'}
        >
          {copied ? <Check size={14} aria-hidden /> : <Copy size={14} aria-hidden />}
          {copied ? null : <span>复制</span>}
        </button>
      </div>
      <pre
        className="overflow-x-auto p-3 font-mono leading-relaxed text-zinc-100"
        style={
          tokens?.result.background ? { backgroundColor: tokens.result.background } : undefined
        }
        data-highlighted={tokens ? 'true' : 'false'}
      >
        <code>
          {tokens
            ? tokens.result.lines.map((line, i) => (
                <span key={i} className="block">
                  {line.map((token, j) => (
                    <span key={j} style={token.color ? { color: token.color } : undefined}>
                      {token.content}
                    </span>
                  ))}
                  {line.length === 0 ? '\n' : null}
                </span>
              ))
            : code}
        </code>
      </pre>
    </div>
  );
}
