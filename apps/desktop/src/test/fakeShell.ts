import type { SessionReadView, SessionWriteGuard, WriteSessionArgs } from '@/platform/shell';
import { userKeyOf } from '@/session/jwt';

interface StoredSession extends Omit<WriteSessionArgs, 'expectedSession'> {
  updatedAt: number;
}

type Listener = (message: { event: string; payload: unknown }) => void;

/**
 * An in-memory desktop shell: the session file with its logout marker and
 * write guard, plus scripted failures and event delivery.
 */
export class FakeShell {
  session: StoredSession | null = null;
  loggedOut = false;
  readonly calls: { command: string; args: unknown }[] = [];
  /** Errors the next calls of a command answer with, consumed in order. */
  readonly failures = new Map<string, string[]>();
  private readonly listeners = new Map<number, { event: string; handler: Listener }>();
  private nextId = 1;
  private clock = 1_000;

  install(): this {
    Object.defineProperty(window, '__ORVANE_SHELL__', {
      configurable: true,
      value: {
        invoke: (command: string, args?: unknown) => this.invoke(command, args),
        listen: (event: string, handler: Listener) => Promise.resolve(this.listen(event, handler)),
      },
    });
    return this;
  }

  static uninstall(): void {
    Reflect.deleteProperty(window, '__ORVANE_SHELL__');
  }

  fail(command: string, ...messages: string[]): this {
    this.failures.set(command, [...(this.failures.get(command) ?? []), ...messages]);
    return this;
  }

  /** What another local tool would write. */
  put(session: Omit<StoredSession, 'updatedAt' | 'updatedBy'> & { updatedBy?: string }): void {
    this.session = { updatedBy: 'cli', ...session, updatedAt: (this.clock += 1) };
  }

  emit(event: string, payload: unknown = null): void {
    for (const entry of this.listeners.values()) {
      if (entry.event === event) entry.handler({ event, payload });
    }
  }

  listenerCount(): number {
    return this.listeners.size;
  }

  commandsCalled(): string[] {
    return this.calls.map((c) => c.command);
  }

  private listen(event: string, handler: Listener): () => void {
    const id = this.nextId++;
    this.listeners.set(id, { event, handler });
    return () => this.listeners.delete(id);
  }

  private view(): SessionReadView | null {
    if (this.session) {
      const s = this.session;
      return {
        loggedOut: false,
        accessToken: s.accessToken,
        refreshToken: s.refreshToken,
        idToken: s.idToken,
        expiresAt: s.expiresAt,
        orgId: s.orgId,
        userKey: s.userKey || userKeyOf(s.accessToken, s.orgId),
        scopes: s.scopes,
        updatedBy: s.updatedBy,
        updatedAt: s.updatedAt,
      };
    }
    if (!this.loggedOut) return null;
    return {
      loggedOut: true,
      accessToken: '',
      refreshToken: '',
      idToken: null,
      expiresAt: 0,
      orgId: null,
      userKey: '',
      scopes: [],
      updatedBy: 'logout',
      updatedAt: 0,
    };
  }

  private guardPasses(guard: SessionWriteGuard): boolean {
    const s = this.session;
    if (!s) {
      return (
        guard.accessToken === null &&
        guard.refreshToken === null &&
        guard.userKey === null &&
        guard.updatedAt === null &&
        !this.loggedOut
      );
    }
    return (
      guard.accessToken === s.accessToken &&
      guard.refreshToken === s.refreshToken &&
      guard.userKey === (s.userKey || userKeyOf(s.accessToken, s.orgId)) &&
      guard.updatedAt === s.updatedAt
    );
  }

  private invoke(command: string, args: unknown): Promise<unknown> {
    this.calls.push({ command, args });
    const queued = this.failures.get(command);
    const failure = queued?.shift();
    if (failure !== undefined) return Promise.reject(new Error(failure));
    switch (command) {
      case 'read_session_credential':
        return Promise.resolve(this.view());
      case 'write_session_credential': {
        const { expectedSession, ...rest } = args as WriteSessionArgs;
        if (expectedSession && !this.guardPasses(expectedSession)) {
          return Promise.reject(new Error('session changed'));
        }
        this.session = { ...rest, updatedAt: (this.clock += 1) };
        this.loggedOut = false;
        return Promise.resolve(null);
      }
      case 'clear_session_credential':
        this.session = null;
        this.loggedOut = true;
        return Promise.resolve(null);
      default:
        return Promise.reject(new Error(`Command ${command} not found`));
    }
  }
}
