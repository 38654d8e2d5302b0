import type { DeviceIdentity } from './device';
import {
  connectParams,
  parseFrame,
  readChallenge,
  refusedForJwt,
  signatureText,
  type ClientEnvironment,
  type EventFrame,
  type ResponseFrame,
  type RuntimeEndpoint,
} from './protocol';

// One WebSocket to the agent gateway: the device-signed handshake, requests
// matched to responses by id, events to subscribers, and reconnection with
// back-off after a close.

export type ConnectionStatus = 'closed' | 'connecting' | 'open' | 'error' | 'reconnecting';

export const HANDSHAKE_TIMEOUT_MS = 10_000;
export const CALL_TIMEOUT_MS = 60_000;
export const CONNECT_DELAY_MS = 50;
/** Waits before the first to fifth reconnection; none after that. */
export const RECONNECT_DELAYS_MS = [1_000, 2_000, 4_000, 8_000, 15_000] as const;

export const CHALLENGE_INVALID = 'Invalid gateway device challenge';
/**
 * The close code of a failed handshake. Browsers let a page close only with
 * 1000 or 3000-4999, so the policy-violation code 1008 is sent as 4008, which
 * the close rules treat alike.
 */
export const CLOSE_HANDSHAKE_FAILED = 4008;

export type EventHandler = (payload: unknown, event: string) => void;

/** The parts of a WebSocket the client uses (the browser's, or a test's). */
export interface SocketLike {
  readonly readyState: number;
  send(data: string): void;
  close(code?: number, reason?: string): void;
  onopen: ((ev: unknown) => void) | null;
  onmessage: ((ev: { data: unknown }) => void) | null;
  onerror: ((ev: unknown) => void) | null;
  onclose: ((ev: { code: number; reason: string }) => void) | null;
}

export type SocketFactory = (url: string) => SocketLike;

const OPEN = 1;
const CLOSING = 2;

export interface GatewayClientOptions {
  endpoint: RuntimeEndpoint;
  identity: () => Promise<DeviceIdentity>;
  /** The signed-in user's current access token, when there is one. */
  jwt?: () => string | null;
  socket?: SocketFactory;
  environment?: ClientEnvironment;
  log?: Pick<Console, 'debug' | 'warn' | 'error'>;
}

interface Pending {
  method: string;
  resolve: (payload: unknown) => void;
  reject: (error: Error) => void;
  timer: ReturnType<typeof setTimeout> | undefined;
}

function browserEnvironment(): ClientEnvironment {
  if (typeof navigator === 'undefined') return {};
  return {
    platform: navigator.platform,
    userAgent: navigator.userAgent,
    language: navigator.language,
  };
}

const browserSocket: SocketFactory = (url) => new WebSocket(url) as unknown as SocketLike;

export class GatewayClient {
  private readonly options: GatewayClientOptions;
  private readonly log: Pick<Console, 'debug' | 'warn' | 'error'>;
  private socket: SocketLike | null = null;
  private statusValue: ConnectionStatus = 'closed';
  private counter = 0;
  private attempts = 0;
  private stopped = false;
  private started = false;
  private withoutJwt = false;
  private retryAtOnce = false;
  private challenged = false;
  private handshakeTimer: ReturnType<typeof setTimeout> | undefined;
  private reconnectTimer: ReturnType<typeof setTimeout> | undefined;
  private startTimer: ReturnType<typeof setTimeout> | undefined;
  private readonly pending = new Map<string, Pending>();
  private readonly handlers = new Map<string, EventHandler[]>();
  private readonly connectListeners = new Set<() => void>();
  private readonly statusListeners = new Set<(status: ConnectionStatus) => void>();

  constructor(options: GatewayClientOptions) {
    this.options = options;
    this.log = options.log ?? console;
  }

  get status(): ConnectionStatus {
    return this.statusValue;
  }

  get endpoint(): RuntimeEndpoint {
    return this.options.endpoint;
  }

  /** Connects shortly after; `stop` before then cancels it. A stopped client may start again. */
  start(): void {
    if (this.started) return;
    this.started = true;
    this.stopped = false;
    this.attempts = 0;
    this.startTimer = setTimeout(() => {
      this.startTimer = undefined;
      this.open();
    }, CONNECT_DELAY_MS);
  }

  /** Ends the client: no reconnection, the socket closed, pending calls failed. */
  stop(): void {
    if (this.stopped) return;
    this.stopped = true;
    this.started = false;
    this.attempts = RECONNECT_DELAYS_MS.length;
    clearTimeout(this.startTimer);
    clearTimeout(this.reconnectTimer);
    clearTimeout(this.handshakeTimer);
    const socket = this.socket;
    this.socket = null;
    if (socket) {
      if (socket.readyState === OPEN || socket.readyState === CLOSING) socket.close();
      else if (socket.readyState === 0)
        socket.onopen = () => {
          socket.close();
        };
      socket.onmessage = null;
      socket.onclose = null;
      socket.onerror = null;
    }
    this.failPending('client unmounted');
  }

  onStatus(listener: (status: ConnectionStatus) => void): () => void {
    this.statusListeners.add(listener);
    return () => this.statusListeners.delete(listener);
  }

  /** Runs `callback` whenever the connection opens, and now when it is open. */
  onConnect(callback: () => void): () => void {
    this.connectListeners.add(callback);
    if (this.statusValue === 'open') {
      try {
        callback();
      } catch (e) {
        this.log.error('[openclaw onConnect] sync-fire callback threw:', e);
      }
    }
    return () => this.connectListeners.delete(callback);
  }

  /** Handlers of one event name, or of every event with "*". */
  subscribe(event: string, handler: EventHandler): () => void {
    const list = this.handlers.get(event) ?? [];
    list.push(handler);
    this.handlers.set(event, list);
    return () => {
      const now = this.handlers.get(event);
      if (!now) return;
      const i = now.indexOf(handler);
      if (i >= 0) now.splice(i, 1);
    };
  }

  call<T = unknown>(
    method: string,
    params: Record<string, unknown> = {},
    timeoutMs = CALL_TIMEOUT_MS,
  ): Promise<T> {
    if (this.statusValue !== 'open' || !this.socket || this.socket.readyState !== OPEN) {
      return Promise.reject(new Error('ws not open'));
    }
    return this.request(this.socket, method, params, timeoutMs) as Promise<T>;
  }

  private nextId(): string {
    this.counter += 1;
    return `c${this.counter}`;
  }

  private request(
    socket: SocketLike,
    method: string,
    params: Record<string, unknown>,
    timeoutMs: number | null,
  ): Promise<unknown> {
    const id = this.nextId();
    return new Promise((resolve, reject) => {
      const entry: Pending = { method, resolve, reject, timer: undefined };
      if (timeoutMs !== null) {
        entry.timer = setTimeout(() => {
          this.pending.delete(id);
          reject(new Error(`rpc timeout: ${method}`));
        }, timeoutMs);
      }
      this.pending.set(id, entry);
      try {
        socket.send(JSON.stringify({ type: 'req', id, method, params }));
      } catch (e) {
        clearTimeout(entry.timer);
        this.pending.delete(id);
        reject(e instanceof Error ? e : new Error(String(e)));
      }
    });
  }

  private setStatus(status: ConnectionStatus): void {
    if (this.statusValue === status) return;
    this.statusValue = status;
    for (const listener of [...this.statusListeners]) listener(status);
    if (status !== 'open') return;
    for (const callback of [...this.connectListeners]) {
      try {
        callback();
      } catch (e) {
        this.log.error('[openclaw onConnect] listener threw:', e);
      }
    }
  }

  private failPending(message: string): void {
    const entries = [...this.pending.values()];
    this.pending.clear();
    for (const entry of entries) {
      clearTimeout(entry.timer);
      entry.reject(new Error(message));
    }
  }

  private open(): void {
    if (this.stopped) return;
    this.setStatus('connecting');
    this.challenged = false;
    let socket: SocketLike;
    try {
      socket = (this.options.socket ?? browserSocket)(this.options.endpoint.ws_url);
    } catch (e) {
      this.log.warn('[openclaw] could not open the gateway socket:', e);
      this.setStatus('error');
      this.scheduleReconnect();
      return;
    }
    this.socket = socket;
    socket.onopen = () => {
      if (this.socket !== socket) return;
      clearTimeout(this.handshakeTimer);
      this.handshakeTimer = setTimeout(() => {
        if (this.socket !== socket || this.statusValue === 'open') return;
        this.log.warn('[openclaw] connect handshake timeout');
        this.setStatus('error');
        socket.close(CLOSE_HANDSHAKE_FAILED, 'handshake timeout');
      }, HANDSHAKE_TIMEOUT_MS);
    };
    socket.onmessage = (ev) => {
      if (this.socket === socket) this.receive(socket, ev.data);
    };
    socket.onerror = () => {
      if (this.socket === socket) this.setStatus('error');
    };
    socket.onclose = (ev) => {
      if (this.socket !== socket) return;
      this.socket = null;
      clearTimeout(this.handshakeTimer);
      this.setStatus(ev.code === 1008 || ev.code >= 4000 ? 'error' : 'closed');
      this.failPending(`ws closed: ${ev.code} ${ev.reason}`);
      if (this.retryAtOnce && !this.stopped) {
        this.retryAtOnce = false;
        this.open();
        return;
      }
      this.scheduleReconnect();
    };
  }

  private scheduleReconnect(): void {
    if (this.stopped || this.attempts >= RECONNECT_DELAYS_MS.length) return;
    const delay = RECONNECT_DELAYS_MS[this.attempts] ?? 15_000;
    this.attempts += 1;
    this.setStatus('reconnecting');
    this.reconnectTimer = setTimeout(() => {
      this.reconnectTimer = undefined;
      this.open();
    }, delay);
  }

  private receive(socket: SocketLike, data: unknown): void {
    const frame = parseFrame(data);
    if (!frame) return;
    if (frame.type === 'res') {
      this.settle(frame);
      return;
    }
    if (frame.event === 'connect.challenge') {
      if (this.challenged || socket.readyState !== OPEN) return;
      this.challenged = true;
      void this.answerChallenge(socket, frame.payload);
      return;
    }
    this.dispatch(frame);
  }

  private settle(frame: ResponseFrame): void {
    const entry = this.pending.get(frame.id);
    if (!entry) return;
    this.pending.delete(frame.id);
    clearTimeout(entry.timer);
    if (frame.ok) entry.resolve(frame.payload);
    else {
      const error = new Error(frame.error?.message || 'rpc error');
      Object.assign(error, { code: frame.error?.code, details: frame.error?.details });
      entry.reject(error);
    }
  }

  private dispatch(frame: EventFrame): void {
    const named = this.handlers.get(frame.event) ?? [];
    const every = this.handlers.get('*') ?? [];
    this.log.debug('[ws event]', frame.event, 'subscribers=', named.length + every.length);
    for (const handler of [...named, ...every]) {
      try {
        handler(frame.payload, frame.event);
      } catch (e) {
        this.log.error(`[openclaw] handler of ${frame.event} threw:`, e);
      }
    }
  }

  private async answerChallenge(socket: SocketLike, payload: unknown): Promise<void> {
    const challenge = readChallenge(payload);
    let params: Record<string, unknown>;
    try {
      if (!challenge) throw new Error(CHALLENGE_INVALID);
      const identity = await this.options.identity();
      const { token } = this.options.endpoint;
      const signature = await identity.sign(signatureText(identity.id, challenge, token));
      const jwt = this.withoutJwt ? null : (this.options.jwt?.() ?? null);
      params = connectParams(
        this.options.endpoint,
        { id: identity.id, publicKey: identity.publicKey, signature },
        challenge,
        jwt,
        this.options.environment ?? browserEnvironment(),
      );
    } catch (e) {
      this.log.error('[openclaw] device handshake failed', e);
      if (this.socket !== socket) return;
      this.setStatus('error');
      socket.close(CLOSE_HANDSHAKE_FAILED, 'device handshake failed');
      return;
    }
    if (this.socket !== socket || socket.readyState !== OPEN) return;
    try {
      // The handshake's own timer bounds this request.
      await this.request(socket, 'connect', params, null);
    } catch (e) {
      if (this.socket !== socket) return;
      const message = e instanceof Error ? e.message : String(e);
      if (message.startsWith('ws closed:')) return;
      if (!this.withoutJwt && 'jwt' in params && refusedForJwt(message)) {
        // A gateway without the field: the same handshake at once, without it.
        this.withoutJwt = true;
        this.retryAtOnce = true;
      } else {
        this.log.warn('[openclaw] connect handshake rejected:', message);
      }
      this.setStatus('error');
      socket.close(CLOSE_HANDSHAKE_FAILED, 'connect rejected');
      return;
    }
    if (this.socket !== socket) return;
    clearTimeout(this.handshakeTimer);
    this.attempts = 0;
    this.setStatus('open');
  }

  /** Closes the socket on purpose; the reconnection rules bring it back. */
  reconnectNow(code: number, reason: string): void {
    this.socket?.close(code, reason);
  }
}
