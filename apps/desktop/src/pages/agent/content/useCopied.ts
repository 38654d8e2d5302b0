import { useCallback, useEffect, useRef, useState } from 'react';
import { copyText } from '../../../components/clipboard';

export const COPIED_MS = 1500;

/** Copies and keeps "copied" true for a moment; resolves to whether it worked. */
export function useCopied(): { copied: boolean; copy: (text: string) => Promise<boolean> } {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(
    () => () => {
      clearTimeout(timer.current);
    },
    [],
  );
  const copy = useCallback(async (text: string) => {
    const ok = await copyText(text);
    if (ok) {
      setCopied(true);
      clearTimeout(timer.current);
      timer.current = setTimeout(() => {
        setCopied(false);
      }, COPIED_MS);
    }
    return ok;
  }, []);
  return { copied, copy };
}
