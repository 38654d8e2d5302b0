import type { ExperienceNode, ExperienceTree } from './types.ts';

/** 32-bit FNV-1a over the UTF-16 code units of `text`. */
export function fnv1a(text: string): number {
  let h = 2166136261;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 16777619) >>> 0;
  }
  return h >>> 0;
}

function weightOf(w: unknown): number {
  return typeof w === 'number' && Number.isFinite(w) ? w : 1;
}

/**
 * The module list a code sees: the base list or one of the weighted variants,
 * always the same for the same token. Variants of weight 0 or below never win.
 */
export function drawVariant(
  tree: ExperienceTree,
  token: string,
): { nodes: ExperienceNode[]; variant?: string } {
  const base = Array.isArray(tree.nodes) ? tree.nodes : [];
  const kept = (Array.isArray(tree.variants) ? tree.variants : []).filter(
    (v) => typeof v === 'object' && weightOf(v.weight) > 0,
  );
  if (kept.length === 0) return { nodes: base };
  const candidates = [
    { nodes: base, weight: 1, id: undefined as string | undefined },
    ...kept.map((v) => ({
      nodes: Array.isArray(v.nodes) ? v.nodes : [],
      weight: weightOf(v.weight),
      id: typeof v.id === 'string' ? v.id : JSON.stringify(v.id),
    })),
  ];
  const total = candidates.reduce((sum, c) => sum + c.weight, 0);
  const pick = fnv1a(`exp:variant:${token}`) % total;
  let running = 0;
  for (const c of candidates) {
    running += c.weight;
    if (running > pick)
      return c.id === undefined ? { nodes: c.nodes } : { nodes: c.nodes, variant: c.id };
  }
  return { nodes: base };
}
