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
