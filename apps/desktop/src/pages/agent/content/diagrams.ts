import DOMPurify from 'dompurify';

type Mermaid = (typeof import('mermaid'))['default'];

let library: Promise<Mermaid> | undefined;

function loadMermaid(): Promise<Mermaid> {
  library ??= import('mermaid').then(({ default: mermaid }) => {
    // Strict: label HTML is encoded and click handlers are never bound.
    mermaid.initialize({ startOnLoad: false, theme: 'dark', securityLevel: 'strict' });
    return mermaid;
  });
  library.catch(() => {
    library = undefined;
  });
  return library;
}

export function diagramId(): string {
  return `mermaid-${Math.random().toString(36).slice(2, 10)}`;
}

/** The diagram as sanitised SVG markup; rejects with the library's error. */
export async function renderDiagram(source: string, id = diagramId()): Promise<string> {
  const mermaid = await loadMermaid();
  try {
    const { svg } = await mermaid.render(id, source);
    // Sanitised again here: the SVG goes into the console's own document.
    return DOMPurify.sanitize(svg, {
      USE_PROFILES: { svg: true, svgFilters: true, html: true },
      ADD_TAGS: ['foreignObject'],
    });
  } finally {
    // A failed render can leave its scratch element behind.
    document.getElementById(`d${id}`)?.remove();
  }
}
