import { apiFetch, checkResponse, parseJson, readText } from '../client';
import { ApiError } from '../errors';

/** Options every catalogue call accepts. */
export interface CallOptions {
  /** Aborts the request, e.g. when the page that started it is left. */
  signal?: AbortSignal;
}

/** A JSON object whose shape the backend decides. */
export type JsonObject = Record<string, unknown>;

type QueryValue = string | number | boolean | undefined;
export type Query = Record<string, QueryValue>;

/**
 * Builds a path whose interpolated values are URL-encoded as one path
 * segment each, so that an id holding "/" or "?" cannot change the route.
 */
export function path(strings: TemplateStringsArray, ...values: (string | number)[]): string {
  let out = strings[0] ?? '';
  values.forEach((value, i) => {
    out += encodeURIComponent(String(value)) + (strings[i + 1] ?? '');
  });
  return out;
}

/** Appends the given query parameters; undefined ones are left out, zero and false are sent. */
export function withQuery(base: string, query?: Query): string {
  if (!query) return base;
  const parts: string[] = [];
  for (const [key, value] of Object.entries(query)) {
    if (value === undefined) continue;
    parts.push(`${encodeURIComponent(key)}=${encodeURIComponent(String(value))}`);
  }
  return parts.length > 0 ? `${base}?${parts.join('&')}` : base;
}

/** Copies `fields` without the keys whose value is undefined, so that nothing goes out as null. */
export function defined<T extends object>(fields: T): T {
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(fields)) {
    if (value !== undefined) out[key] = value;
  }
  return out as T;
}

/** Text that is worth sending: undefined for a missing or blank value. */
export function nonBlank(value: string | undefined): string | undefined {
  return value !== undefined && value.trim() !== '' ? value : undefined;
}

type Method = 'GET' | 'POST' | 'PUT' | 'PATCH' | 'DELETE';

interface Send {
  query?: Query;
  body?: unknown;
  options?: CallOptions;
}

function send(method: Method, target: string, { query, body, options }: Send): Promise<Response> {
  const init: RequestInit = { method };
  if (body !== undefined) {
    init.body = JSON.stringify(body);
    init.headers = { 'content-type': 'application/json' };
  }
  if (options?.signal) init.signal = options.signal;
  return apiFetch(withQuery(target, query), init);
}

/** Sends the request and returns the JSON answer, or throws the catalogue error. */
export async function call<T>(method: Method, target: string, request: Send = {}): Promise<T> {
  const response = await send(method, target, request);
  return (await checkResponse(response)) as T;
}

/** Like `call`, for operations whose answer the console does not use (it must still be JSON). */
export async function act(method: Method, target: string, request: Send = {}): Promise<void> {
  await call<unknown>(method, target, request);
}

/** Sends the request and returns the response once its status is 2xx (or one of `alsoOk`). */
export async function callRaw(
  method: Method,
  target: string,
  request: Send = {},
  alsoOk: readonly number[] = [],
): Promise<Response> {
  const response = await send(method, target, request);
  if (!response.ok && !alsoOk.includes(response.status)) {
    const text = await readText(response);
    throw new ApiError(
      `quilora API ${String(response.status)}`,
      response.status,
      text,
      parseJson(text),
    );
  }
  return response;
}
