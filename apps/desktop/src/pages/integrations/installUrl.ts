// The app-install address comes from the backend and is opened in a new
// window: only an absolute https address is opened, or http on the loopback
// interface while the console itself talks to a loopback backend (local
// development).

const LOOPBACK = new Set(['127.0.0.1', 'localhost', '[::1]']);

function isLoopbackHttp(url: URL): boolean {
  return url.protocol === 'http:' && LOOPBACK.has(url.hostname);
}

/** The address to open, or null when it may not be opened. */
export function safeInstallUrl(raw: unknown, apiBase: string): string | null {
  if (typeof raw !== 'string') return null;
  let url: URL;
  try {
    url = new URL(raw);
  } catch {
    return null;
  }
  if (url.username !== '' || url.password !== '') return null;
  if (url.protocol === 'https:') return url.href;
  let base: URL;
  try {
    base = new URL(apiBase);
  } catch {
    return null;
  }
  return isLoopbackHttp(url) && isLoopbackHttp(base) ? url.href : null;
}
