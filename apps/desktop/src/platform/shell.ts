// The one place that touches the desktop shell's bridge object. In a plain
// browser the object is absent and `isDesktop()` is false.

/** The shared session as the shell reports it; a signed-out file reads as `loggedOut`. */
export interface SessionReadView {
  loggedOut: boolean;
  accessToken: string;
  refreshToken: string;
  idToken: string | null;
  expiresAt: number;
  orgId: string | null;
  userKey: string;
  scopes: string[];
  updatedBy: string;
  updatedAt: number;
}

/** What a guarded write expects the file to hold; null members are not compared. */
export interface SessionWriteGuard {
  accessToken: string | null;
  refreshToken: string | null;
  userKey: string | null;
  updatedAt: number | null;
}

export interface WriteSessionArgs {
  accessToken: string;
  refreshToken: string;
  idToken: string | null;
  expiresAt: number;
  orgId: string | null;
  userKey: string | null;
  scopes: string[];
  updatedBy: string;
  expectedSession?: SessionWriteGuard | null;
}

export interface SetDaemonUserTokenArgs {
  token: string;
  apiBase: string;
  orgId: string | null;
}

/** The assistant runtime's gateway endpoint, as a host reports it. */
export interface OpenclawEndpointView {
  ws_url: string;
  token: string;
  version?: string;
}

export interface StartOpenclawArgs {
  jwt: string;
  coreBaseUrl: string;
  enterpriseId: string | null;
}

/** Each command with its arguments and answer. */
export interface ShellCommands {
  read_session_credential: { args: Record<string, never>; result: SessionReadView | null };
  write_session_credential: { args: WriteSessionArgs; result: null };
  clear_session_credential: { args: Record<string, never>; result: null };
  set_daemon_user_token: { args: SetDaemonUserTokenArgs; result: null };
  /** The assistant runtime, answered only by a shell configured with a gateway. */
  get_openclaw_status: { args: Record<string, never>; result: { status: string } | string };
  start_openclaw_runtime: { args: StartOpenclawArgs; result: null };
  get_openclaw_endpoint: { args: Record<string, never>; result: OpenclawEndpointView | null };
  refresh_openclaw_jwt: {
    args: { jwt?: string; enterpriseId?: string | null };
    result: null;
  };
  /** The framework's own query: the installed application's version. */
  'plugin:app|version': { args: Record<string, never>; result: string };
}

/** Each event with its payload. */
export interface ShellEvents {
  'orvane-session-changed': null;
  /** The new user key, or null when signed out. */
  'orvane-identity-changed': string | null;
  'openclaw-download-progress': { phase?: string; downloaded?: number; total?: number };
  'openclaw-restarted': unknown;
}

export type ShellCommand = keyof ShellCommands;
export type ShellEvent = keyof ShellEvents;

export interface ShellEventMessage<E extends ShellEvent> {
  event: E;
  payload: ShellEvents[E];
}

export type Unlisten = () => void;

/** The object the desktop shell defines on the page. */
interface ShellBridge {
  invoke(command: string, args?: unknown): Promise<unknown>;
  listen(
    event: string,
    handler: (message: { event: string; payload: unknown }) => void,
  ): Promise<Unlisten>;
}

declare global {
  interface Window {
    __ORVANE_SHELL__?: ShellBridge;
  }
}

function bridge(): ShellBridge | undefined {
  if (typeof window === 'undefined') return undefined;
  const candidate = window.__ORVANE_SHELL__;
  return candidate &&
    typeof candidate.invoke === 'function' &&
    typeof candidate.listen === 'function'
    ? candidate
    : undefined;
}

/** True inside the desktop app. */
export function isDesktop(): boolean {
  return bridge() !== undefined;
}

function asError(error: unknown): Error {
  return error instanceof Error ? error : new Error(String(error));
}

/**
 * Calls a shell command. Rejects with an Error whose message is the
 * command's own error text, or "desktop shell unavailable" outside the app.
 */
export async function invoke<C extends ShellCommand>(
  command: C,
  ...args: ShellCommands[C]['args'] extends Record<string, never> ? [] : [ShellCommands[C]['args']]
): Promise<ShellCommands[C]['result']> {
  const shell = bridge();
  if (!shell) throw new Error('desktop shell unavailable');
  try {
    return (await shell.invoke(command, args[0] ?? {})) as ShellCommands[C]['result'];
  } catch (error) {
    throw asError(error);
  }
}

/** Subscribes to a shell event; resolves to the function that ends the subscription. */
export async function listen<E extends ShellEvent>(
  event: E,
  handler: (message: ShellEventMessage<E>) => void,
): Promise<Unlisten> {
  const shell = bridge();
  if (!shell) throw new Error('desktop shell unavailable');
  try {
    return await shell.listen(event, (message) => {
      handler({ event, payload: message.payload as ShellEvents[E] });
    });
  } catch (error) {
    throw asError(error);
  }
}

/** The installed app's version; null in a browser, or when the shell cannot say. */
export async function appVersion(): Promise<string | null> {
  if (!isDesktop()) return null;
  try {
    const version: unknown = await invoke('plugin:app|version');
    return typeof version === 'string' && version.trim() !== '' ? version.trim() : null;
  } catch {
    return null;
  }
}
