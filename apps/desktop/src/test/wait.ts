// How long a test waits for what it asserts. On a loaded machine a render
// with its lazy chunks, or a dialog's closing, can take seconds, so the
// margin is generous; an idle machine never comes near it.
export const WAIT_TIMEOUT_MS = 15_000;

/** Options for `vi.waitFor`, whose own default (one second) is too tight. */
export const WAIT = { timeout: WAIT_TIMEOUT_MS, interval: 50 } as const;
