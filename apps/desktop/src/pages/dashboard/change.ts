// The change indicator of a figure against the period before.

export type ChangeView =
  | { kind: 'none' }
  | { kind: 'new' }
  | {
      kind: 'delta';
      direction: 'up' | 'down' | 'flat';
      text: string;
      tone: 'success' | 'danger' | 'neutral';
    };

export interface ChangeOptions {
  /** Percentage points instead of a relative change. */
  absolute?: boolean;
  /** A fall is the good direction (alerts). */
  fallIsGood?: boolean;
}

export function changeOf(
  current: number,
  previous: number,
  options: ChangeOptions = {},
): ChangeView {
  const { absolute = false, fallIsGood = false } = options;
  if (!absolute && previous === 0) return current === 0 ? { kind: 'none' } : { kind: 'new' };
  const change = absolute ? current - previous : ((current - previous) / previous) * 100;
  const size = Math.abs(change);
  const text = absolute ? `${size.toFixed(1)}pp` : `${Math.round(size).toFixed(0)}%`;
  if (size < 0.5) return { kind: 'delta', direction: 'flat', text, tone: 'neutral' };
  const up = change > 0;
  return {
    kind: 'delta',
    direction: up ? 'up' : 'down',
    text,
    tone: up !== fallIsGood ? 'success' : 'danger',
  };
}
