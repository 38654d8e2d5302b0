// @vitest-environment node
import { createPublicKey, verify } from 'node:crypto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  CHALLENGE_INVALID,
  CLOSE_HANDSHAKE_FAILED,
  GatewayClient,
  type ConnectionStatus,
  type SocketLike,
} from './client';
import { seedDeviceIdentity, type DeviceIdentity } from './device';
import { CLIENT_SCOPES, type RequestFrame } from './protocol';

// The protocol's rules against a scripted socket; the real gateway is the
// subject of the assistant's end-to-end suite.

class FakeSocket implements SocketLike {
  readyState = 0;
  sent: RequestFrame[] = [];
  closedWith: { code?: number; reason?: string } | null = null;
  onopen: SocketLike['onopen'] = null;
  onmessage: SocketLike['onmessage'] = null;
  onerror: SocketLike['onerror'] = null;
  onclose: SocketLike['onclose'] = null;
  constructor(readonly url: string) {}
  send(data: string): void {
    this.sent.push(JSON.parse(data) as RequestFrame);
  }
  close(code?: number, reason?: string): void {
    // As a browser does: a page may close with 1000 or 3000-4999 only.
    if (code !== undefined && code !== 1000 && (code < 3000 || code > 4999)) {
      throw new DOMException(`invalid close code ${code}`, 'InvalidAccessError');
    }
    if (this.readyState === 3) return;
    this.closedWith = { code, reason };
    this.readyState = 3;
    queueMicrotask(() => this.onclose?.({ code: code ?? 1005, reason: reason ?? '' }));
  }
  // The gateway's side.
  open(): void {
    this.readyState = 1;
    this.onopen?.({});
  }
  push(frame: unknown): void {
    this.onmessage?.({ data: typeof frame === 'string' ? frame : JSON.stringify(frame) });
  }
  challenge(payload: unknown = { nonce: 'n-1', ts: 1797817850067 }): void {
    this.push({ type: 'event', event: 'connect.challenge', payload });
  }
  answer(id: string, ok: boolean, payloadOrMessage?: unknown): void {
    this.push(
      ok
        ? { type: 'res', id, ok: true, payload: payloadOrMessage ?? {} }
        : { type: 'res', id, ok: false, error: { message: payloadOrMessage } },
    );
  }
  serverClose(code: number, reason = ''): void {
    this.readyState = 3;
    this.onclose?.({ code, reason });
  }
  lastRequest(): RequestFrame {
    const last = this.sent.at(-1);
    if (!last) throw new Error('nothing sent');
    return last;
  }
}

const quiet = { debug: vi.fn(), warn: vi.fn(), error: vi.fn() };
let identity: DeviceIdentity;
let sockets: FakeSocket[];
let statuses: ConnectionStatus[];

function client(options: { jwt?: string | null } = {}): GatewayClient {
  const c = new GatewayClient({
    endpoint: { ws_url: 'ws://127.0.0.1:1/', token: 'gw-token', version: '9.9' },
    identity: () => Promise.resolve(identity),
    jwt: () => options.jwt ?? null,
    socket: (url) => {
      const s = new FakeSocket(url);
      sockets.push(s);
      return s;
    },
    environment: { platform: 'Linux', userAgent: 'test-agent', language: 'zh-CN' },
    log: quiet,
  });
  c.onStatus((s) => statuses.push(s));
  return c;
}

async function settle(): Promise<void> {
  for (let i = 0; i < 10; i++) await Promise.resolve();
}

function latest(): FakeSocket {
  const s = sockets.at(-1);
  if (!s) throw new Error('no socket');
  return s;
}

/** Opens the newest socket and answers its challenge; returns the connect request. */
async function shake(): Promise<RequestFrame> {
  const s = latest();
  s.open();
  s.challenge();
  await settle();
  return s.lastRequest();
}

async function connected(c: GatewayClient): Promise<FakeSocket> {
  c.start();
  await vi.advanceTimersByTimeAsync(50);
  const connect = await shake();
  latest().answer(connect.id, true, { type: 'hello-ok' });
  await settle();
  expect(c.status).toBe('open');
  return latest();
}

beforeEach(() => {
  vi.useFakeTimers();
  identity = seedDeviceIdentity();
  sockets = [];
  statuses = [];
});
afterEach(() => {
  vi.useRealTimers();
});

describe('the handshake', () => {
  it('answers the challenge with signed connect parameters and opens', async () => {
    const c = client({ jwt: 'user.jwt.token' });
    c.start();
    expect(sockets).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(50);
    expect(statuses).toEqual(['connecting']);
    const connect = await shake();
    expect(connect).toMatchObject({ type: 'req', id: 'c1', method: 'connect' });
    const p = connect.params as Record<string, never>;
    expect(p).toMatchObject({
      minProtocol: 3,
      maxProtocol: 4,
      client: {
        id: 'openclaw-control-ui',
        mode: 'ui',
        version: '9.9',
        platform: 'Linux',
        displayName: 'Orvane',
      },
      role: 'operator',
      scopes: [...CLIENT_SCOPES],
      caps: ['tool-events'],
      auth: { token: 'gw-token' },
      userAgent: 'test-agent',
      locale: 'zh-CN',
      jwt: 'user.jwt.token',
      device: {
        id: identity.id,
        publicKey: identity.publicKey,
        signedAt: 1797817850067,
        nonce: 'n-1',
      },
    });
    const device = p['device'] as unknown as { signature: string };
    const text = `v2|${identity.id}|openclaw-control-ui|ui|operator|${CLIENT_SCOPES.join(',')}|1797817850067|gw-token|n-1`;
    const key = createPublicKey({
      key: { kty: 'OKP', crv: 'Ed25519', x: identity.publicKey },
      format: 'jwk',
    });
    expect(verify(null, Buffer.from(text), key, Buffer.from(device.signature, 'base64url'))).toBe(
      true,
    );
    latest().answer(connect.id, true, { type: 'hello-ok' });
    await settle();
    expect(statuses).toEqual(['connecting', 'open']);
  });

  it('connects again at once without jwt when the gateway refuses that field, and keeps leaving it out', async () => {
    const c = client({ jwt: 'user.jwt.token' });
    c.start();
    await vi.advanceTimersByTimeAsync(50);
    const first = await shake();
    latest().answer(first.id, false, "invalid connect params: at root: unexpected property 'jwt'");
    await settle();
    expect(sockets[0]?.closedWith?.code).toBe(CLOSE_HANDSHAKE_FAILED);
    expect(sockets).toHaveLength(2);
    const second = await shake();
    expect(second.id).toBe('c2');
    expect(second.params).not.toHaveProperty('jwt');
    latest().answer(second.id, true);
    await settle();
    expect(c.status).toBe('open');
    // A later reconnection leaves it out as well.
    latest().serverClose(1006);
    await vi.advanceTimersByTimeAsync(1000);
    expect((await shake()).params).not.toHaveProperty('jwt');
  });

  it.each([
    ['a text ts', { nonce: 'n', ts: '1797817850067' }],
    ['an empty nonce', { nonce: '', ts: 1 }],
    ['no payload', null],
  ])('fails a challenge with %s and closes the socket', async (_, payload) => {
    const c = client();
    c.start();
    await vi.advanceTimersByTimeAsync(50);
    latest().open();
    latest().challenge(payload);
    await settle();
    expect(quiet.error).toHaveBeenCalledWith(
      '[openclaw] device handshake failed',
      new Error(CHALLENGE_INVALID),
    );
    expect(latest().closedWith).toEqual({
      code: CLOSE_HANDSHAKE_FAILED,
      reason: 'device handshake failed',
    });
    expect(latest().sent).toHaveLength(0);
    await settle();
    expect(statuses.slice(0, 3)).toEqual(['connecting', 'error', 'reconnecting']);
  });

  it('answers only the first challenge of a socket', async () => {
    const c = client();
    c.start();
    await vi.advanceTimersByTimeAsync(50);
    await shake();
    latest().challenge({ nonce: 'n-2', ts: 2 });
    await settle();
    expect(latest().sent).toHaveLength(1);
  });

  it.each([
    [
      'a rejection (wrong token)',
      (s: FakeSocket, id: string): Promise<void> => {
        s.answer(id, false, 'unauthorized: gateway token mismatch');
        return Promise.resolve();
      },
    ],
    [
      'no answer within 10 s',
      async (): Promise<void> => {
        await vi.advanceTimersByTimeAsync(10_000);
      },
    ],
  ])('closes the socket (4008) after %s and reconnects', async (_, fail) => {
    const c = client();
    c.start();
    await vi.advanceTimersByTimeAsync(50);
    const connect = await shake();
    await fail(latest(), connect.id);
    await settle();
    expect(latest().closedWith?.code).toBe(CLOSE_HANDSHAKE_FAILED);
    expect(statuses).toEqual(['connecting', 'error', 'reconnecting']);
    await vi.advanceTimersByTimeAsync(1000);
    expect(sockets).toHaveLength(2);
  });
});

describe('closing and reconnecting', () => {
  it.each([
    [4001, 'error'],
    [1008, 'error'],
    [1006, 'closed'],
    [1000, 'closed'],
  ] as const)('a close with %i shows %s before reconnecting', async (code, shown) => {
    const c = client();
    await connected(c);
    statuses = [];
    latest().serverClose(code, 'bye');
    expect(statuses).toEqual([shown, 'reconnecting']);
  });

  it('retries 1, 2, 4, 8 and 15 s after the closes, then gives up', async () => {
    const c = client();
    await connected(c);
    const waits: number[] = [];
    for (let attempt = 0; attempt < 6; attempt++) {
      const before = sockets.length;
      latest().serverClose(1006);
      let waited = 0;
      while (sockets.length === before && waited < 60_000) {
        await vi.advanceTimersByTimeAsync(500);
        waited += 500;
      }
      if (sockets.length === before) break;
      waits.push(waited);
      latest().open();
    }
    expect(waits).toEqual([1000, 2000, 4000, 8000, 15000]);
    expect(c.status).toBe('closed');
  });

  it('starts counting again after a successful handshake', async () => {
    const c = client();
    await connected(c);
    latest().serverClose(1006);
    await vi.advanceTimersByTimeAsync(1000);
    latest().serverClose(1006);
    await vi.advanceTimersByTimeAsync(2000);
    const connect = await shake();
    latest().answer(connect.id, true);
    await settle();
    latest().serverClose(1006);
    await vi.advanceTimersByTimeAsync(999);
    const count = sockets.length;
    await vi.advanceTimersByTimeAsync(1);
    expect(sockets.length).toBe(count + 1);
  });

  it('stops for good and fails what is pending with "client unmounted"', async () => {
    const c = client();
    const s = await connected(c);
    const pending = c.call('agents.list');
    c.stop();
    await expect(pending).rejects.toThrow('client unmounted');
    expect(s.closedWith).not.toBeNull();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(sockets).toHaveLength(1);
  });
});

describe('calls and events', () => {
  it('fails at once while not open, matches answers by id and times out', async () => {
    const c = client();
    c.start();
    await vi.advanceTimersByTimeAsync(50);
    await expect(c.call('agents.list')).rejects.toThrow('ws not open');
    const connect = await shake();
    await expect(c.call('agents.list')).rejects.toThrow('ws not open');
    latest().answer(connect.id, true);
    await settle();
    const a = c.call('agents.list');
    const b = c.call('models.list', { x: 1 });
    const [ra, rb] = latest().sent.slice(-2);
    expect(rb).toEqual({ type: 'req', id: 'c3', method: 'models.list', params: { x: 1 } });
    expect(ra?.params).toEqual({});
    latest().answer('c3', false, undefined);
    latest().answer('c999', true, {});
    latest().answer('c2', true, { agents: [] });
    await expect(a).resolves.toEqual({ agents: [] });
    await expect(b).rejects.toThrow('rpc error');
    const slow = c.call('chat.history', {}, 5000);
    const late = expect(slow).rejects.toThrow('rpc timeout: chat.history');
    await vi.advanceTimersByTimeAsync(5000);
    await late;
    const cut = c.call('sessions.list');
    latest().serverClose(1006, 'gone');
    await expect(cut).rejects.toThrow('ws closed: 1006 gone');
  });

  it('hands events to named handlers, then to "*", and runs on-connect callbacks', async () => {
    const c = client();
    const seen: string[] = [];
    c.subscribe('*', (_, event) => seen.push(`*:${event}`));
    const off = c.subscribe('chat', (p) => seen.push(`chat:${JSON.stringify(p)}`));
    c.subscribe('chat', () => {
      throw new Error('boom');
    });
    let opens = 0;
    c.onConnect(() => {
      throw new Error('listener');
    });
    c.onConnect(() => (opens += 1));
    const s = await connected(c);
    expect(opens).toBe(1);
    expect(quiet.error).toHaveBeenCalledWith(
      '[openclaw onConnect] listener threw:',
      expect.any(Error),
    );
    s.push({ type: 'event', event: 'chat', payload: { state: 'delta' } });
    s.push('not json');
    s.push({ type: 'event', event: 'tick', payload: {} });
    off();
    s.push({ type: 'event', event: 'chat', payload: 2 });
    expect(seen).toEqual(['chat:{"state":"delta"}', '*:chat', '*:tick', '*:chat']);
    let now = 0;
    c.onConnect(() => (now += 1));
    expect(now).toBe(1);
  });
});
