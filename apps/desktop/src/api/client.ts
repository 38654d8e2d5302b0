import { currentTokens } from '@/session/tokens';

export const DEFAULT_API_BASE = 'http://127.0.0.1:4200/api/v1';
export const DEFAULT_API_BASE_ENV = 'VITE_QUILORA_API_BASE';

export interface ApiBaseOptions {
  /** Wins over everything else. */
  apiBase?: string;
  /** Name of the build-time setting holding the base. */
  apiBaseEnv?: string;
}

function buildSetting(name: string): string | undefined {
  const env = import.meta.env as Record<string, unknown>;
  const value = env[name];
  return typeof value === 'string' && value.trim() !== '' ? value.trim() : undefined;
}

/** The API base: an absolute URL ending in "/api/v1". */
export function resolveApiBase(options: ApiBaseOptions = {}): string {
  if (options.apiBase) return options.apiBase;
  return buildSetting(options.apiBaseEnv ?? DEFAULT_API_BASE_ENV) ?? DEFAULT_API_BASE;
}

/** The API base without its "/api/v1" suffix. */
export function backendOrigin(apiBase: string = resolveApiBase()): string {
  return apiBase.replace(/\/api\/v1\/?$/, '');
}

/** The parsed URL when `path` is an absolute http(s) URL, else undefined. */
function absoluteHttpUrl(path: string): URL | undefined {
  if (!URL.canParse(path)) return undefined;
  const url = new URL(path);
  return url.protocol === 'http:' || url.protocol === 'https:' ? url : undefined;
}

function originOf(base: string): string | undefined {
  return URL.canParse(base) ? new URL(base).origin : undefined;
}

/**
 * Where a request goes, and whether it may carry the user's credentials:
 * only requests to the backend's own origin do, so an absolute URL from
 * elsewhere never receives the token.
 */
function target(path: string, base: string): { url: string; credentialed: boolean } {
  const absolute = absoluteHttpUrl(path);
  if (!absolute) {
    return { url: path.startsWith('/') ? base + path : `${base}/${path}`, credentialed: true };
  }
  return { url: path, credentialed: absolute.origin === originOf(base) };
}

/**
 * Sends a request to the backend with the current access token and
 * organisation. Never reads the response and never throws on a status.
 */
export function apiFetch(
  path: string,
  init: RequestInit = {},
  options: ApiBaseOptions = {},
): Promise<Response> {
  const base = resolveApiBase(options);
  const { url, credentialed } = target(path, base);
  const headers = new Headers(init.headers);
  const tokens = currentTokens();
  if (credentialed && tokens) {
    if (tokens.accessToken) headers.set('Authorization', `Bearer ${tokens.accessToken}`);
    if (tokens.orgId) headers.set('X-Enterprise-Id', tokens.orgId);
  }
  return fetch(url, { credentials: 'include', ...init, headers });
}

async function readText(response: Response): Promise<string> {
  try {
    return await response.text();
  } catch {
    return '';
  }
}

/** The catalogue's check: the parsed JSON body, or "quilora API <status>: <body…>". */
export async function checkResponse(response: Response): Promise<unknown> {
  if (!response.ok) {
    const text = await readText(response);
    throw new Error(`quilora API ${response.status}: ${text.slice(0, 200)}`);
  }
  return (await response.json()) as unknown;
}

/** Thrown by the JSON client for a failure status. */
export class ApiError extends Error {
  readonly status: number;
  /** The response text parsed as JSON; absent when it is not JSON. */
  declare readonly responseBody?: unknown;

  constructor(message: string, status: number, responseBody?: unknown) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
    if (responseBody !== undefined) this.responseBody = responseBody;
  }
}

export interface ApiClientOptions {
  /** The backend origin; "/api/v1" is appended to relative paths. */
  baseUrl?: string;
  tokenProvider: () => Promise<string | null | undefined>;
  orgIdProvider?: () => string | null | undefined | Promise<string | null | undefined>;
}

export type ApiRequest = <T = unknown>(path: string, init?: RequestInit) => Promise<T | undefined>;

function parseJson(text: string): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

async function ask<T>(provider: () => T | Promise<T>): Promise<T | undefined> {
  try {
    return await provider();
  } catch {
    return undefined;
  }
}

/** A JSON request function bound to one backend origin and credential source. */
export function createApiClient(options: ApiClientOptions): ApiRequest {
  const origin = (options.baseUrl ?? backendOrigin(DEFAULT_API_BASE)).replace(/\/$/, '');
  const { tokenProvider, orgIdProvider } = options;

  return async <T = unknown>(path: string, init: RequestInit = {}): Promise<T | undefined> => {
    const { url, credentialed } = target(path, `${origin}/api/v1`);
    const headers = new Headers(init.headers);
    if (credentialed) {
      const token = await ask(tokenProvider);
      if (token) headers.set('Authorization', `Bearer ${token}`);
      if (orgIdProvider) {
        const orgId = await ask(orgIdProvider);
        if (orgId) headers.set('X-Enterprise-Id', orgId);
      }
    }
    const body = init.body;
    if (
      body !== undefined &&
      body !== null &&
      !(body instanceof FormData) &&
      !headers.has('Content-Type')
    ) {
      headers.set('Content-Type', 'application/json');
    }
    const response = await fetch(url, { ...init, headers, credentials: 'include' });
    if (!response.ok) {
      const text = await readText(response);
      throw new ApiError(
        `API ${response.status} ${path}: ${text || response.statusText}`,
        response.status,
        parseJson(text),
      );
    }
    if (response.status === 204) return undefined;
    return (await response.json()) as T;
  };
}
