function decodeSegment(segment: string): unknown {
  const base64 = segment.replace(/-/g, '+').replace(/_/g, '/');
  const padded = base64 + '='.repeat((4 - (base64.length % 4)) % 4);
  const binary = atob(padded);
  const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
  return JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(bytes)) as unknown;
}

/** The payload of a JSON Web Token, or null when it cannot be decoded. */
export function decodeJwtPayload(token: string): Record<string, unknown> | null {
  const segment = token.split('.')[1];
  if (segment === undefined) return null;
  try {
    const payload = decodeSegment(segment);
    return typeof payload === 'object' && payload !== null && !Array.isArray(payload)
      ? (payload as Record<string, unknown>)
      : null;
  } catch {
    return null;
  }
}

/** "sub:orgId", with empty parts for what is missing; every same-user decision compares these. */
export function userKeyOf(accessToken: string, orgId: string | null | undefined): string {
  const sub = decodeJwtPayload(accessToken)?.['sub'];
  return `${typeof sub === 'string' ? sub : ''}:${orgId ?? ''}`;
}
