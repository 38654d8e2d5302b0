import { useEffect, useState } from 'react';

/**
 * The value once it has stayed unchanged for `delayMs`; until then the one
 * before (at first `initial`, by default the value itself). For work that
 * should follow typing without running per keystroke.
 */
export function useSettled<T>(value: T, delayMs: number, initial: T = value): T {
  const [settled, setSettled] = useState(initial);
  useEffect(() => {
    const timer = window.setTimeout(() => {
      setSettled(value);
    }, delayMs);
    return () => {
      window.clearTimeout(timer);
    };
  }, [value, delayMs]);
  return settled;
}
