import { useCallback, useEffect, useRef } from 'react';
import type { MouseEvent as ReactMouseEvent, PointerEvent as ReactPointerEvent } from 'react';

export interface LongPressOptions {
  delayMs?: number;
  tolerancePx?: number;
  /** Whether the context-menu gesture counts as a long press (on by default). */
  contextMenu?: boolean;
}

export interface LongPressHandlers {
  onPointerDown: (e: ReactPointerEvent) => void;
  onPointerMove: (e: ReactPointerEvent) => void;
  onPointerUp: () => void;
  onPointerCancel: () => void;
  onPointerLeave: () => void;
  onContextMenu: (e: ReactMouseEvent) => void;
}

/** Fires `handler` once for a press held still for the delay. */
export function useLongPress(
  handler: () => void,
  options: LongPressOptions = {},
): LongPressHandlers {
  const { delayMs = 500, tolerancePx = 8, contextMenu = true } = options;
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const start = useRef<{ x: number; y: number } | null>(null);
  const fired = useRef(false);
  const latest = useRef(handler);
  useEffect(() => {
    latest.current = handler;
  }, [handler]);

  const stop = useCallback(() => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    start.current = null;
  }, []);

  useEffect(() => stop, [stop]);

  return {
    onPointerDown: (e) => {
      stop();
      fired.current = false;
      start.current = { x: e.clientX, y: e.clientY };
      timer.current = setTimeout(() => {
        timer.current = null;
        fired.current = true;
        latest.current();
      }, delayMs);
    },
    onPointerMove: (e) => {
      const s = start.current;
      if (!s) return;
      if (Math.hypot(e.clientX - s.x, e.clientY - s.y) > tolerancePx) stop();
    },
    onPointerUp: stop,
    onPointerCancel: stop,
    onPointerLeave: stop,
    onContextMenu: (e) => {
      if (!contextMenu) return;
      e.preventDefault();
      const already = fired.current;
      stop();
      fired.current = false;
      if (!already) latest.current();
    },
  };
}
