import { parseJson, readText, signedFetch } from '../client';

// The enterprise administration console's requests: the console's one
// request client underneath, with the administration API's own error decoding.

/** What the host hands the administration console once. */
export interface AdminApiContext {
  /** The backend's API base, e.g. "https://host/api/v1". */
  baseUrl: string;
  getJwt: () => Promise<string | null | undefined>;
  /** The selected organisation, or none. */
  enterpriseId: string | null | undefined;
}

export class EnterpriseAdminApiError extends Error {
  readonly status: number;
  readonly code: string;

  constructor(status: number, code: string, message: string) {
    super(message);
    this.name = 'EnterpriseAdminApiError';
    this.status = status;
    this.code = code;
  }
}

export type RequestSettings = Omit<RequestInit, 'body' | 'method'> & { signal?: AbortSignal };

export interface AdminApi {
  get: <T = unknown>(path: string, settings?: RequestSettings) => Promise<T | undefined>;
  post: <T = unknown>(
    path: string,
    body?: unknown,
    settings?: RequestSettings,
  ) => Promise<T | undefined>;
  patch: <T = unknown>(
    path: string,
    body?: unknown,
    settings?: RequestSettings,
  ) => Promise<T | undefined>;
  put: <T = unknown>(
    path: string,
    body?: unknown,
    settings?: RequestSettings,
  ) => Promise<T | undefined>;
  delete: <T = unknown>(path: string, settings?: RequestSettings) => Promise<T | undefined>;
  /** The raw response; never throws on a status. */
  fetch: (path: string, settings?: RequestInit) => Promise<Response>;
  baseUrl: string;
  enterpriseId: string | null;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function messageOf(value: unknown): string | undefined {
  if (Array.isArray(value)) return value.map(String).join('; ');
  return typeof value === 'string' && value !== '' ? value : undefined;
}

/** The error of a failed answer, from whatever body it came with. */
export function decodeError(
  status: number,
  statusText: string,
  text: string,
): EnterpriseAdminApiError {
  const parsed = parseJson(text);
  const body = isObject(parsed) ? parsed : {};
  const bodyMessage = messageOf(body['message']);
  const nested = isObject(body['error']) ? body['error'] : undefined;
  const code =
    (typeof nested?.['code'] === 'string' ? nested['code'] : undefined) ??
    (typeof body['code'] === 'string' ? body['code'] : undefined) ??
    (typeof body['error'] === 'string' ? body['error'] : undefined) ??
    'UNKNOWN';
  const message =
    messageOf(nested?.['message']) ?? bodyMessage ?? (statusText || `HTTP ${String(status)}`);
  return new EnterpriseAdminApiError(status, code, message);
}

/** The answer of a successful response: nothing, parsed JSON, or the text as it is. */
export async function decodeBody(response: Response): Promise<unknown> {
  if (response.status === 204) return undefined;
  const text = await readText(response);
  if (text === '') return undefined;
  const parsed = parseJson(text);
  return parsed === undefined ? text : parsed;
}

/** Whether a failure means the backend does not offer the feature (yet). */
export function isUnavailable(error: unknown, statuses: readonly number[] = [404, 501]): boolean {
  return error instanceof EnterpriseAdminApiError && statuses.includes(error.status);
}

export function createAdminApi(context: AdminApiContext): AdminApi {
  const raw = async (path: string, settings: RequestInit = {}): Promise<Response> => {
    const token = await context.getJwt().catch(() => null);
    const headers = new Headers();
    if (!(settings.body instanceof FormData)) headers.set('Content-Type', 'application/json');
    new Headers(settings.headers).forEach((value, key) => {
      headers.set(key, value);
    });
    return signedFetch(path, { ...settings, headers }, context.baseUrl, {
      accessToken: token ?? null,
      orgId: context.enterpriseId ?? null,
    });
  };
  const decoded = async <T>(
    method: string,
    path: string,
    body: unknown,
    settings: RequestSettings = {},
  ): Promise<T | undefined> => {
    const init: RequestInit = { ...settings, method };
    if (body instanceof FormData) init.body = body;
    else if (body !== undefined) init.body = JSON.stringify(body);
    const response = await raw(path, init);
    if (!response.ok) {
      throw decodeError(response.status, response.statusText, await readText(response));
    }
    return (await decodeBody(response)) as T | undefined;
  };
  return {
    get: (path, settings) => decoded('GET', path, undefined, settings),
    post: (path, body, settings) => decoded('POST', path, body, settings),
    patch: (path, body, settings) => decoded('PATCH', path, body, settings),
    put: (path, body, settings) => decoded('PUT', path, body, settings),
    delete: (path, settings) => decoded('DELETE', path, undefined, settings),
    fetch: raw,
    baseUrl: context.baseUrl,
    enterpriseId: context.enterpriseId ?? null,
  };
}

/** The enterprise id a write needs. */
export function requireEnterprise(api: AdminApi): string {
  if (!api.enterpriseId) throw new EnterpriseAdminApiError(0, 'NO_ENTERPRISE', 'no enterprise');
  return api.enterpriseId;
}
