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

/**
 * A page's notice state: one error or one success at a time, the newer
 * replacing the older. Render it with `<NoticeBar notice={notice} />`.
 */
export function useNotice(): Notice {
  const [state, setState] = useState<{ error: string | null; success: string | null }>({
    error: null,
    success: null,
  });
  const notify = useMemo<Notify>(
    () => ({
      fail: (error) => {
        setState({ error: errorMessage(error), success: null });
      },
      succeed: (text) => {
        setState({ error: null, success: text });
      },
      clear: () => {
        setState({ error: null, success: null });
      },
    }),
    [],
  );
  return { ...notify, ...state };
}
