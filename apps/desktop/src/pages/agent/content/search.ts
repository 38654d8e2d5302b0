export interface TextPiece {
  text: string;
  match: boolean;
}

function literal(term: string): RegExp {
  return new RegExp(term.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&'), 'gi');
}

/** Splits text around each case-insensitive occurrence of the term, matched literally. */
export function markPieces(text: string, term: string, firstOnly = false): TextPiece[] {
  if (term === '' || text === '') return [{ text, match: false }];
  const pieces: TextPiece[] = [];
  let from = 0;
  for (const found of text.matchAll(literal(term))) {
    const at = found.index;
    if (at > from) pieces.push({ text: text.slice(from, at), match: false });
    pieces.push({ text: found[0], match: true });
    from = at + found[0].length;
    if (firstOnly) break;
  }
  if (from < text.length) pieces.push({ text: text.slice(from), match: false });
  return pieces;
}
