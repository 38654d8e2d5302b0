import { Suspense, lazy, useCallback, useEffect, useRef, useState } from 'react';
import type { Context, ReactElement, ReactNode } from 'react';
import { ConfirmContext } from './confirm';
import type { ConfirmAnswer, ConfirmFn, ConfirmOptions } from './confirm';

interface Pending {
  options: ConfirmOptions;
  resolve: (answer: ConfirmAnswer) => void;
}

// The dialog and its kit parts load with the first question, not with the console.
const ConfirmDialog = lazy(() => import('./ConfirmDialog'));

export interface ConfirmProviderProps {
  children: ReactNode;
  /** Which confirm this provides; the page confirm by default. */
  context?: Context<ConfirmFn | null>;
}

export function ConfirmProvider({
  children,
  context: Provided = ConfirmContext,
}: ConfirmProviderProps): ReactElement {
  const [pending, setPending] = useState<Pending | null>(null);
  const [reason, setReason] = useState('');
  // Kept after the answer, so a closing dialog does not change colour.
  const [scheme, setScheme] = useState<ConfirmOptions['scheme']>();
  const current = useRef<Pending | null>(null);
  const [asked, setAsked] = useState(false);

  const settle = useCallback((answer: ConfirmAnswer) => {
    const p = current.current;
    current.current = null;
    setPending(null);
    p?.resolve(answer);
  }, []);

  // A question left open when its page goes away counts as cancelled.
  useEffect(
    () => () => {
      current.current?.resolve(false);
      current.current = null;
    },
    [],
  );

  const confirm = useCallback(
    (options: ConfirmOptions) =>
      new Promise<ConfirmAnswer>((resolve) => {
        // A second question replaces the first, which counts as cancelled.
        current.current?.resolve(false);
        const next = { options, resolve };
        current.current = next;
        setReason('');
        setScheme(options.scheme);
        setAsked(true);
        setPending(next);
      }),
    [],
  );

  return (
    <Provided value={confirm}>
      {children}
      {asked && (
        <Suspense fallback={null}>
          <ConfirmDialog
            options={pending?.options ?? null}
            scheme={scheme}
            reason={reason}
            setReason={setReason}
            settle={settle}
          />
        </Suspense>
      )}
    </Provided>
  );
}
