import type { ReactElement, ReactNode } from 'react';
import type { StructuredView } from './toolResult';

function JsonNode({
  name,
  value,
  depth,
}: {
  name?: string;
  value: unknown;
  depth: number;
}): ReactElement {
  const label = name === undefined ? null : <span className="text-sky-300">{name}: </span>;
  if (value !== null && typeof value === 'object') {
    const entries: [string, unknown][] = Array.isArray(value)
      ? value.map((v, i) => [String(i), v])
      : Object.entries(value);
    const brackets = Array.isArray(value) ? ['[', ']'] : ['{', '}'];
    return (
      <details open={depth < 2} className="pl-3">
        <summary className="-ml-3 cursor-pointer">
          {label}
          <span className="text-zinc-400">
            {brackets[0]}
            {entries.length}
            {brackets[1]}
          </span>
        </summary>
        {entries.map(([k, v]) => (
          <JsonNode key={k} name={k} value={v} depth={depth + 1} />
        ))}
      </details>
    );
  }
  const shown: ReactNode =
    typeof value === 'string' ? (
      <span className="text-amber-200">{JSON.stringify(value)}</span>
    ) : (
      String(value)
    );
  return (
    <div className="pl-3">
      {label}
      {shown}
    </div>
  );
}

export function StructuredResult({
  view,
  raw,
}: {
  view: StructuredView;
  raw: string;
}): ReactElement {
  if (view.kind === 'json') {
    return (
      <div className="font-mono text-xs" data-testid="json-tree">
        <JsonNode value={view.value} depth={0} />
      </div>
    );
  }
  if (view.kind === 'table') {
    return (
      <div className="overflow-x-auto">
        <table className="min-w-full border-collapse text-xs" data-testid="result-table">
          <thead>
            <tr>
              {view.header.map((cell, i) => (
                <th
                  key={i}
                  scope="col"
                  className="whitespace-nowrap border border-zinc-600 px-2 py-1 text-left"
                >
                  {cell}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {view.rows.map((row, r) => (
              <tr key={r}>
                {row.map((cell, c) => (
                  <td key={c} className="border border-zinc-600 px-2 py-1">
                    {cell}
                  </td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    );
  }
  return <pre className="whitespace-pre-wrap break-all font-mono text-xs">{raw}</pre>;
}
