import { vi } from 'vitest';

export interface Exchange {
  method: string;
  url: URL;
  headers: Headers;
  credentials: RequestCredentials | undefined;
  body: string;
  json: () => unknown;
}

export type Handler = (exchange: Exchange) => Response | Promise<Response>;

/**
 * Answers the page's fetch calls in-process: each request is turned into an
 * exchange, recorded, and handed to the route whose "METHOD /path" matches.
 */
export class TestServer {
  readonly requests: Exchange[] = [];
  private readonly routes = new Map<string, Handler>();

  on(route: string, handler: Handler): this {
    this.routes.set(route, handler);
    return this;
  }

  /** Requests whose path ends with the given suffix. */
  sent(suffix: string): Exchange[] {
    return this.requests.filter((r) => r.url.pathname.endsWith(suffix));
  }

  install(): this {
    vi.stubGlobal('fetch', (input: RequestInfo | URL, init?: RequestInit) =>
      this.handle(input, init),
    );
    return this;
  }

  private async handle(input: RequestInfo | URL, init: RequestInit = {}): Promise<Response> {
    const { signal: _ignored, ...rest } = init;
    const request = new Request(input, rest);
    const signal = init.signal ?? undefined;
    if (signal?.aborted) throw new DOMException('aborted', 'AbortError');
    let body = '';
    if (init.body !== undefined && init.body !== null) {
      body = typeof init.body === 'string' ? init.body : await request.text();
    }
    const exchange: Exchange = {
      method: request.method,
      url: new URL(request.url),
      headers: new Headers(init.headers),
      credentials: init.credentials,
      body,
      json: () => JSON.parse(body) as unknown,
    };
    this.requests.push(exchange);
    const handler =
      this.routes.get(`${exchange.method} ${exchange.url.pathname}`) ??
      this.routes.get(`${exchange.method} ${exchange.url.origin}${exchange.url.pathname}`);
    const answer = handler ? handler(exchange) : new Response('not found', { status: 404 });
    if (!signal) return answer;
    return new Promise<Response>((resolve, reject) => {
      signal.addEventListener('abort', () => {
        reject(new DOMException('aborted', 'AbortError'));
      });
      void Promise.resolve(answer).then(resolve, reject);
    });
  }
}

export function json(body: unknown, status = 200): Response {
  return new Response(JSON.stringify(body), {
    status,
    headers: { 'content-type': 'application/json' },
  });
}

/** A promise with its resolve function, for answers the test releases later. */
export function deferred<T>(): { promise: Promise<T>; resolve: (value: T) => void } {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => {
    resolve = r;
  });
  return { promise, resolve };
}
