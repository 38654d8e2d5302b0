import { useCallback, useEffect, useRef, useState } from 'react';
import type { NavGroup } from '@/navigation/model';
import { opensPanel, popoverAnchor } from './navRules';
import type { PopoverAnchor } from './navRules';

export const HOVER_OPEN_MS = 60;
export const HOVER_CLOSE_MS = 220;

interface PopoverState {
  group: NavGroup | null;
  anchor: PopoverAnchor;
}

/** The rail's hover pop-over: which group is open where, with its open and close delays. */
export function usePopover(): {
  state: PopoverState;
  openAt: (group: NavGroup, button: HTMLElement) => void;
  hoverButton: (group: NavGroup, button: HTMLElement) => void;
  scheduleClose: () => void;
  keepOpen: () => void;
  close: () => void;
  cancel: () => void;
} {
  const [state, setState] = useState<PopoverState>({ group: null, anchor: {} });
  const openId = useRef<string | null>(null);
  useEffect(() => {
    openId.current = state.group?.id ?? null;
  }, [state.group]);
  const openTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const cancel = useCallback(() => {
    if (openTimer.current !== null) clearTimeout(openTimer.current);
    if (closeTimer.current !== null) clearTimeout(closeTimer.current);
    openTimer.current = null;
    closeTimer.current = null;
  }, []);
  const openAt = useCallback((group: NavGroup, button: HTMLElement) => {
    const rect = button.getBoundingClientRect();
    setState({ group, anchor: popoverAnchor(rect, window.innerHeight) });
  }, []);
  const close = useCallback(() => {
    cancel();
    setState((s) => (s.group ? { group: null, anchor: s.anchor } : s));
  }, [cancel]);
  const hoverButton = useCallback(
    (group: NavGroup, button: HTMLElement) => {
      cancel();
      if (!opensPanel(group)) {
        closeTimer.current = setTimeout(close, HOVER_CLOSE_MS);
        return;
      }
      if (openId.current === group.id) {
        openAt(group, button);
        return;
      }
      openTimer.current = setTimeout(() => {
        openTimer.current = null;
        openAt(group, button);
      }, HOVER_OPEN_MS);
    },
    [cancel, close, openAt],
  );
  const scheduleClose = useCallback(() => {
    if (openTimer.current !== null) clearTimeout(openTimer.current);
    openTimer.current = null;
    if (closeTimer.current !== null) clearTimeout(closeTimer.current);
    closeTimer.current = setTimeout(close, HOVER_CLOSE_MS);
  }, [close]);
  const keepOpen = useCallback(() => {
    if (closeTimer.current !== null) clearTimeout(closeTimer.current);
    closeTimer.current = null;
  }, []);

  useEffect(() => {
    const onKey = (e: KeyboardEvent): void => {
      if (e.key !== 'Escape') return;
      // Focus inside the closing pop-over goes back to its group's button.
      const inside = document.activeElement?.closest('[data-testid="rail-popover"]');
      const groupId = openId.current;
      close();
      if (inside && groupId) {
        document.querySelector<HTMLElement>(`[data-group="${groupId}"]`)?.focus();
      }
    };
    window.addEventListener('keydown', onKey);
    window.addEventListener('resize', close);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('resize', close);
      cancel();
    };
  }, [close, cancel]);

  return { state, openAt, hoverButton, scheduleClose, keepOpen, close, cancel };
}
