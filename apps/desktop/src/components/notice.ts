import { useMemo, useState } from 'react';
import { errorMessage } from '@/api/errors';

/** What a page hands its cards so they report into the page's one notice bar. */
export interface Notify {
  /** Shows the failure's message (an `ApiError`'s text, or whatever was thrown). */
  fail: (error: unknown) => void;
  succeed: (text: string) => void;
  clear: () => void;
}

export interface Notice extends Notify {
  error: string | null;
  success: string | null;
}

interface State {
  error: string | null;
  success: string | null;
  /** The load failure the user closed; a later failure shows again. */
  dismissed: unknown;
}

/**
 * A page's notice state: one error or one success at a time, the newer
 * replacing the older. Render it with `<NoticeBar notice={notice} />`.
 * `loadFailure` (a query's `error`) shows there too until it is closed.
 */
export function useNotice(loadFailure?: unknown): Notice {
  const [state, setState] = useState<State>({ error: null, success: null, dismissed: null });
  const notify = useMemo<Notify>(
    () => ({
      fail: (error) => {
        setState((s) => ({ ...s, error: errorMessage(error), success: null }));
      },
      succeed: (text) => {
        setState((s) => ({ ...s, error: null, success: text }));
      },
      clear: () => {
        setState((s) => ({ ...s, error: null, success: null }));
      },
    }),
    [],
  );
  const failure =
    loadFailure !== undefined && loadFailure !== null && loadFailure !== state.dismissed
      ? errorMessage(loadFailure)
      : null;
  return {
    ...notify,
    clear: () => {
      setState({ error: null, success: null, dismissed: loadFailure ?? null });
    },
    error: state.error ?? failure,
    success: state.success,
  };
}
