import type { ReactElement } from 'react';
import { Markdown } from './Markdown';
import { markdownCanvasText, type CanvasKind } from './toolResult';

// SVG and HTML from a tool never enter the console's document: the SVG is an
// image (which runs no script), the HTML a frame with every permission withheld.
export function CanvasPreview({ kind, text }: { kind: CanvasKind; text: string }): ReactElement {
  return (
    <div className="rounded border border-zinc-700 p-2">
      <p className="mb-1 text-xs text-zinc-400">Canvas 预览({kind})</p>
      {kind === 'svg' ? (
        <img
          src={`data:image/svg+xml;charset=utf-8,${encodeURIComponent(text)}`}
          alt="SVG 预览"
          className="h-auto w-full"
        />
      ) : kind === 'html' ? (
        <iframe
          title="HTML 预览"
          sandbox=""
          srcDoc={text}
          className="h-64 w-full rounded bg-white"
        />
      ) : (
        <Markdown text={markdownCanvasText(text)} />
      )}
    </div>
  );
}
