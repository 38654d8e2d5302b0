import type { Element, ElementContent, Root, RootContent } from 'hast';
import type { ReactElement } from 'react';
import ReactMarkdown, { type Components } from 'react-markdown';
import rehypeSanitize, { defaultSchema } from 'rehype-sanitize';
import remarkGfm from 'remark-gfm';
import { CodeBlock } from './CodeBlock';
import { MermaidDiagram } from './MermaidDiagram';
import { markPieces } from './search';

const MARKED = new Set(['h1', 'h2', 'h3', 'h4', 'p', 'li']);

function markText(nodes: ElementContent[], term: string): ElementContent[] {
  return nodes.flatMap((node): ElementContent[] => {
    if (node.type === 'text') {
      return markPieces(node.value, term).map((piece) =>
        piece.match
          ? {
              type: 'element',
              tagName: 'mark',
              properties: { className: ['search-mark'] },
              children: [{ type: 'text', value: piece.text }],
            }
          : { type: 'text', value: piece.text },
      );
    }
    if (node.type === 'element' && node.tagName !== 'pre' && node.tagName !== 'code') {
      return [{ ...node, children: markText(node.children, term) }];
    }
    return [node];
  });
}

/** Marks the search term in headings, paragraphs and list items, after sanitising. */
function rehypeSearchMarks(term: string) {
  return (tree: Root) => {
    const visit = (node: Root | Element) => {
      for (const child of node.children as RootContent[]) {
        if (child.type !== 'element') continue;
        if (MARKED.has(child.tagName)) child.children = markText(child.children, term);
        else visit(child);
      }
    };
    if (term !== '') visit(tree);
  };
}

function textOf(node: ElementContent | Element): string {
  if (node.type === 'text') return node.value;
  if (node.type === 'element') return node.children.map(textOf).join('');
  return '';
}

function fenceLanguage(code: Element): string {
  const names = code.properties.className;
  const list = Array.isArray(names) ? names : [];
  for (const name of list) {
    if (typeof name === 'string' && name.startsWith('language-'))
      return name.slice('language-'.length);
  }
  return '';
}

const COMPONENTS: Components = {
  a: ({ node: _node, children, href, ...rest }) => (
    <a
      {...rest}
      href={href}
      target="_blank"
      rel="noreferrer noopener"
      className="text-sky-400 underline"
    >
      {children}
    </a>
  ),
  img: ({ node: _node, alt, ...rest }) => (
    <img {...rest} alt={alt ?? ''} loading="lazy" className="inline-block max-w-full" />
  ),
  table: ({ node: _node, children, ...rest }) => (
    <div className="my-2 overflow-x-auto">
      <table
        {...rest}
        className="min-w-full border-collapse text-sm [&_td]:border [&_td]:border-zinc-600 [&_td]:px-2 [&_th]:border [&_th]:border-zinc-600 [&_th]:px-2"
      >
        {children}
      </table>
    </div>
  ),
  th: ({ node: _node, children, ...rest }) => (
    <th {...rest} className="whitespace-nowrap text-left font-semibold">
      {children}
    </th>
  ),
  pre: ({ node }) => {
    const code = node?.children.find(
      (c): c is Element => c.type === 'element' && c.tagName === 'code',
    );
    if (!code) return null;
    const lang = fenceLanguage(code);
    const source = textOf(code).replace(/\n$/, '');
    return lang === 'mermaid' ? (
      <MermaidDiagram source={source} />
    ) : (
      <CodeBlock code={source} lang={lang} />
    );
  },
  code: ({ node: _node, children, className: _className, ...rest }) => (
    <code {...rest} className="rounded bg-zinc-800 px-1 py-0.5 font-mono text-[0.9em]">
      {children}
    </code>
  ),
};

export interface MarkdownProps {
  text: string;
  searchTerm?: string;
}

/** GitHub-flavoured Markdown, sanitised with GitHub's rules; raw HTML stays text. */
export function Markdown({ text, searchTerm = '' }: MarkdownProps): ReactElement {
  return (
    <div className="markdown-body space-y-2 break-words">
      <ReactMarkdown
        remarkPlugins={[remarkGfm]}
        rehypePlugins={[
          [rehypeSanitize, defaultSchema],
          [rehypeSearchMarks, searchTerm],
        ]}
        components={COMPONENTS}
      >
        {text}
      </ReactMarkdown>
    </div>
  );
}
