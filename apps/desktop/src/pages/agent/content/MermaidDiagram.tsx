import { useEffect, useRef, useState, type ReactElement } from 'react';
import { diagramId, renderDiagram } from './diagrams';
import { errorMessage } from '../../../api/errors';

type State =
  { kind: 'pending' } | { kind: 'drawn'; svg: string } | { kind: 'failed'; error: string };

export function MermaidDiagram({ source }: { source: string }): ReactElement {
  const [state, setState] = useState<State>({ kind: 'pending' });
  const host = useRef<HTMLDivElement>(null);

  useEffect(() => {
    let current = true;
    renderDiagram(source, diagramId()).then(
      (svg) => {
        if (current) setState({ kind: 'drawn', svg });
      },
      (e: unknown) => {
        if (current) setState({ kind: 'failed', error: errorMessage(e) });
      },
    );
    return () => {
      current = false;
    };
  }, [source]);

  useEffect(() => {
    // The markup was sanitised as SVG by renderDiagram.
    if (host.current && state.kind === 'drawn') host.current.innerHTML = state.svg;
  }, [state]);

  if (state.kind === 'failed') {
    return (
      <div
        role="alert"
        className="my-2 rounded-lg border border-red-500 bg-red-950/40 p-3 text-sm text-red-200"
      >
        <p className="font-medium">Mermaid 渲染失败</p>
        <p className="mt-1 whitespace-pre-wrap">{state.error}</p>
        <pre className="mt-2 overflow-x-auto whitespace-pre-wrap font-mono text-xs text-red-100">
          {source}
        </pre>
      </div>
    );
  }
  return (
    <div
      ref={host}
      className="my-2 flex max-w-full justify-center overflow-x-auto [&_svg]:h-auto [&_svg]:max-w-full"
      data-testid="mermaid-diagram"
      aria-busy={state.kind === 'pending'}
    />
  );
}
