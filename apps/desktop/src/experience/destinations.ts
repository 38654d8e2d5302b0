// Where a page may send a visitor, and how shop addresses carry the code.

function absoluteHttp(address: string): URL | undefined {
  let url: URL;
  try {
    url = new URL(address.trim());
  } catch {
    return undefined;
  }
  return url.protocol === 'http:' || url.protocol === 'https:' ? url : undefined;
}

function allowEntry(entry: string): string {
  let e = entry.trim().toLowerCase();
  if (e.startsWith('*')) e = e.slice(1);
  if (e.startsWith('.')) e = e.slice(1);
  return e;
}

/** Whether `host` is one of the allowed domains or lies below one. */
export function hostAllowed(host: string, allow: readonly string[]): boolean {
  const h = host.toLowerCase();
  return allow.some((entry) => {
    const e = allowEntry(entry);
    return e !== '' && (h === e || h.endsWith(`.${e}`));
  });
}

/** An absolute http(s) address whose host is on the allow list. */
export function isAllowed(address: unknown, allow: readonly string[] | undefined): boolean {
  if (typeof address !== 'string' || !allow || allow.length === 0) return false;
  const url = absoluteHttp(address);
  return url !== undefined && hostAllowed(url.hostname, allow);
}

/**
 * Media and documents load only over http(s); anything else (javascript:,
 * data:, relative paths the edge would resolve against itself) gives none.
 */
export function httpSource(address: unknown): string | undefined {
  if (typeof address !== 'string') return undefined;
  return absoluteHttp(address)?.href;
}

/**
 * The shop address with "quilora_ref" = token in its query (before any
 * fragment); without a token, or for an address that is not absolute, as given.
 */
export function withAttribution(address: string, token: string | undefined): string {
  if (!token) return address;
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return address;
  }
  url.searchParams.set('quilora_ref', token);
  return url.href;
}

/** Host names of every absolute address in the given texts, once each. */
export function hostsOf(addresses: Iterable<unknown>): string[] {
  const out = new Set<string>();
  for (const a of addresses) {
    if (typeof a !== 'string') continue;
    const url = absoluteHttp(a);
    if (url) out.add(url.hostname.toLowerCase());
  }
  return [...out];
}

/** The origin of an absolute address; undefined when it has none. */
export function originOf(address: string | undefined): string | undefined {
  if (!address) return undefined;
  try {
    const origin = new URL(address).origin;
    return origin === 'null' ? undefined : origin;
  } catch {
    return undefined;
  }
}
