import { useEffect, useState } from 'react';

export type Breakpoint = 'xs' | 'sm' | 'md' | 'lg' | 'xl';

export const BREAKPOINT_ORDER: readonly Breakpoint[] = ['xs', 'sm', 'md', 'lg', 'xl'];

export function breakpointOf(width: number): Breakpoint {
  if (width >= 1320) return 'xl';
  if (width >= 1100) return 'lg';
  if (width >= 768) return 'md';
  if (width >= 400) return 'sm';
  return 'xs';
}

export interface BreakpointState {
  width: number;
  breakpoint: Breakpoint;
  atMost: (bp: Breakpoint) => boolean;
  atLeast: (bp: Breakpoint) => boolean;
}

export function breakpointState(width: number): BreakpointState {
  const breakpoint = breakpointOf(width);
  const rank = BREAKPOINT_ORDER.indexOf(breakpoint);
  return {
    width,
    breakpoint,
    atMost: (bp) => rank <= BREAKPOINT_ORDER.indexOf(bp),
    atLeast: (bp) => rank >= BREAKPOINT_ORDER.indexOf(bp),
  };
}

function currentWidth(): number {
  return typeof window === 'undefined' ? Number.POSITIVE_INFINITY : window.innerWidth;
}

/** The window's breakpoint, recomputed at the next frame after a resize that changed the width. */
export function useBreakpoint(): BreakpointState {
  const [width, setWidth] = useState(currentWidth);
  useEffect(() => {
    let frame: number | null = null;
    const onResize = (): void => {
      if (frame !== null) return;
      frame = window.requestAnimationFrame(() => {
        frame = null;
        const next = window.innerWidth;
        setWidth((prev) => (prev === next ? prev : next));
      });
    };
    window.addEventListener('resize', onResize);
    return () => {
      window.removeEventListener('resize', onResize);
      if (frame !== null) window.cancelAnimationFrame(frame);
    };
  }, []);
  return breakpointState(width);
}
