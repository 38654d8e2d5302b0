import { apiFetch, parseJson, readText, unsignedFetch, type ApiBaseOptions } from './client';

// The sign-in family of requests. These go out without the user's token
// (there is none yet, or it is being replaced); the answer's meaning is the
// session layer's business, so they hand back the status and parsed body.

export interface AuthAnswer {
  ok: boolean;
  status: number;
  /** The body parsed as JSON; undefined when it is not JSON. */
  body: unknown;
}

async function answer(response: Response): Promise<AuthAnswer> {
  return {
    ok: response.ok,
    status: response.status,
    body: parseJson(await readText(response)),
  };
}

function postJson(path: string, body: unknown, options: ApiBaseOptions): Promise<Response> {
  return unsignedFetch(
    path,
    {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    },
    options,
  );
}

export interface SignInBody {
  companyName: string;
  username: string;
  password: string;
  productId: string;
}

export async function requestSignIn(
  body: SignInBody,
  options: ApiBaseOptions = {},
): Promise<AuthAnswer> {
  return answer(await postJson('/auth/headless-login', body, options));
}

export interface RefreshBody {
  organizationId?: string;
  refreshToken?: string;
}

export async function requestRefresh(
  body: RefreshBody,
  options: ApiBaseOptions = {},
): Promise<AuthAnswer> {
  return answer(await postJson('/auth/refresh', body, options));
}

/** Tells the backend the session ended; its answer and failures do not matter. */
export async function requestSignOut(options: ApiBaseOptions = {}): Promise<void> {
  try {
    await unsignedFetch('/auth/logout', { method: 'POST', keepalive: true }, options);
  } catch {
    // nothing to do
  }
}

/** Whether the signed-in account may use the product; sent with the user's token. */
export async function requestProductAccess(
  productId: string,
  signal?: AbortSignal,
  options: ApiBaseOptions = {},
): Promise<AuthAnswer> {
  const init: RequestInit = { method: 'GET' };
  if (signal) init.signal = signal;
  return answer(
    await apiFetch(`/platform/products/${encodeURIComponent(productId)}/access`, init, options),
  );
}

export interface EnforceStatus {
  enforced: boolean;
  provider?: string;
}

/** Whether the company must sign in through its provider; any failure counts as not enforced. */
export async function requestEnforceStatus(
  company: string,
  signal?: AbortSignal,
  options: ApiBaseOptions = {},
): Promise<EnforceStatus> {
  try {
    const init: RequestInit = { method: 'GET', credentials: 'same-origin' };
    if (signal) init.signal = signal;
    const { ok, body } = await answer(
      await unsignedFetch(
        `/auth/sso/enforce-status?company=${encodeURIComponent(company)}`,
        init,
        options,
      ),
    );
    if (!ok || body === null || typeof body !== 'object') return { enforced: false };
    const b = body as Record<string, unknown>;
    return {
      enforced: Boolean(b['enforced']),
      ...(typeof b['provider'] === 'string' ? { provider: b['provider'] } : {}),
    };
  } catch {
    return { enforced: false };
  }
}
