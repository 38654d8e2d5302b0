import { ApiError } from './errors';

// The console's one way to the backend. Every request goes through `send`
// below: one URL rule, one header rule, and the token only ever travels to
// the backend's own origin. `api/` knows nothing of where the credentials
// are kept: the session hands over a provider at start-up.

export const DEFAULT_API_BASE = 'http://127.0.0.1:4200/api/v1';
export const DEFAULT_API_BASE_ENV = 'VITE_QUILORA_API_BASE';

export interface ApiBaseOptions {
  /** Wins over everything else. */
  apiBase?: string;
  /** Name of the build-time setting holding the base. */
  apiBaseEnv?: string;
}

/** What a request is signed with; either part may be missing. */
export interface ApiCredentials {
  accessToken?: string | null;
  orgId?: string | null;
}

export type CredentialProvider = () => ApiCredentials | null;

let credentialProvider: CredentialProvider = () => null;

/** Called once at start-up by the session layer; requests read the provider at send time. */
export function provideCredentials(provider: CredentialProvider): void {
  credentialProvider = provider;
}

function providedCredentials(): ApiCredentials | null {
  try {
    return credentialProvider();
  } catch {
    return null;
  }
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

interface Outgoing {
  path: string;
  /** The API base the path is resolved against. */
  base: string;
  init: RequestInit;
  /** Absent: the request goes out unsigned (sign-in, refresh, sign-out). */
  credentials?: ApiCredentials | null;
  /** The caller may not change the credentials mode. */
  alwaysInclude?: boolean;
}

function send({ path, base, init, credentials, alwaysInclude }: Outgoing): Promise<Response> {
  const { url, credentialed } = target(path, base);
  const headers = new Headers(init.headers);
  if (credentialed && credentials) {
    if (credentials.accessToken) headers.set('Authorization', `Bearer ${credentials.accessToken}`);
    if (credentials.orgId) headers.set('X-Enterprise-Id', credentials.orgId);
  }
  const settings: RequestInit = alwaysInclude
    ? { ...init, headers, credentials: 'include' }
    : { credentials: 'include', ...init, headers };
  return fetch(url, settings);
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
  return send({ path, base: resolveApiBase(options), init, credentials: providedCredentials() });
}

/**
 * Sends a request signed with credentials the caller holds itself (the
 * enterprise administration console gets its token and enterprise from its
 * host). Same URL and origin rules as every other request; credentials
 * (cookies) always included.
 */
export function signedFetch(
  path: string,
  init: RequestInit,
  base: string,
  credentials: ApiCredentials,
): Promise<Response> {
  return send({ path, base: base.replace(/\/$/, ''), init, credentials, alwaysInclude: true });
}

/** A request that must not carry the user's token (the sign-in family). */
export function unsignedFetch(
  path: string,
  init: RequestInit = {},
  options: ApiBaseOptions = {},
): Promise<Response> {
  return send({ path, base: resolveApiBase(options), init });
}

export async function readText(response: Response): Promise<string> {
  try {
    return await response.text();
  } catch {
    return '';
  }
}

export function parseJson(text: string): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

/** The catalogue's check: the parsed JSON body, or "quilora API <status>: <body…>". */
export async function checkResponse(response: Response): Promise<unknown> {
  if (!response.ok) {
    const text = await readText(response);
    throw new ApiError(
      `quilora API ${response.status}: ${text.slice(0, 200)}`,
      response.status,
      text,
      parseJson(text),
    );
  }
  return (await response.json()) as unknown;
}

export interface ApiClientOptions {
  /** The backend origin; "/api/v1" is appended to relative paths. */
  baseUrl?: string;
  tokenProvider: () => Promise<string | null | undefined>;
  orgIdProvider?: () => string | null | undefined | Promise<string | null | undefined>;
}

export type ApiRequest = <T = unknown>(path: string, init?: RequestInit) => Promise<T | undefined>;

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
    const base = `${origin}/api/v1`;
    const credentials: ApiCredentials = {};
    if (target(path, base).credentialed) {
      credentials.accessToken = await ask(tokenProvider);
      if (orgIdProvider) credentials.orgId = await ask(orgIdProvider);
    }
    const headers = new Headers(init.headers);
    const body = init.body;
    if (
      body !== undefined &&
      body !== null &&
      !(body instanceof FormData) &&
      !headers.has('Content-Type')
    ) {
      headers.set('Content-Type', 'application/json');
    }
    const response = await send({
      path,
      base,
      init: { ...init, headers },
      credentials,
      alwaysInclude: true,
    });
    if (!response.ok) {
      const text = await readText(response);
      throw new ApiError(
        `API ${response.status} ${path}: ${text || response.statusText}`,
        response.status,
        text,
        parseJson(text),
      );
    }
    if (response.status === 204) return undefined;
    return (await response.json()) as T;
  };
}

/** The JSON client signed with the credentials handed over at start-up. */
export function consoleApiClient(origin: string = backendOrigin()): ApiRequest {
  return createApiClient({
    baseUrl: origin,
    tokenProvider: () => Promise.resolve(providedCredentials()?.accessToken ?? null),
    orgIdProvider: () => providedCredentials()?.orgId ?? null,
  });
}
