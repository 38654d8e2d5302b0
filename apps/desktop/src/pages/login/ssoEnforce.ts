export interface EnforceStatus {
  enforced: boolean;
  provider?: string;
}

/** Any failure or unexpected answer counts as not enforced. */
export async function fetchEnforceStatus(
  apiBase: string,
  company: string,
  signal?: AbortSignal,
): Promise<EnforceStatus> {
  try {
    const res = await fetch(
      `${apiBase}/auth/sso/enforce-status?company=${encodeURIComponent(company)}`,
      { method: 'GET', signal },
    );
    if (!res.ok) return { enforced: false };
    const body = (await res.json()) as unknown;
    if (body === null || typeof body !== 'object') return { enforced: false };
    const b = body as Record<string, unknown>;
    return {
      enforced: Boolean(b.enforced),
      ...(typeof b.provider === 'string' ? { provider: b.provider } : {}),
    };
  } catch {
    return { enforced: false };
  }
}

/** The provider's authorisation address that starts a single sign-on. */
export function ssoAuthorizeUrl(
  apiBase: string,
  provider: string,
  returnTo: string,
  slug: string,
  app?: string,
): string {
  const q = new URLSearchParams({ returnTo, slug });
  if (app) q.set('app', app);
  return `${apiBase}/auth/sso/${encodeURIComponent(provider)}/authorize?${q.toString()}`;
}
