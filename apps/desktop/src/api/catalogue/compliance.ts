import { resolveApiBase } from '../client';
import { act, call, callRaw, defined, path, type CallOptions } from './request';

export interface Suppression {
  id: string;
  identifierType?: string;
  identifierValue: string;
  scope?: string;
  reason?: string;
  ts?: string | number;
  [field: string]: unknown;
}

/** At least one of `email` and `phone`. */
export interface OptOutInput {
  email?: string;
  phone?: string;
  reason?: string;
}

export interface AllowedDomain {
  id: string;
  domain: string;
  source?: string;
  createdAt?: string | number;
  [field: string]: unknown;
}

/** A removal the backend answers with this status has nothing left to remove. */
const ALREADY_GONE = 404;

export function listSuppressions(options?: CallOptions): Promise<Suppression[]> {
  return call('GET', '/quilora/suppression', { options });
}

/** Adds the identifiers to the suppression list (trimmed; blank ones left out); answers how many were added. */
export function optOut(input: OptOutInput, options?: CallOptions): Promise<{ suppressed: number }> {
  const email = trimmed(input.email);
  const phone = trimmed(input.phone);
  const reason = trimmed(input.reason);
  return call('POST', '/quilora/suppression/opt-out', {
    body: defined({ email, phone, reason }),
    options,
  });
}

/**
 * Where consumers opt out themselves: a public page of the backend that
 * takes the enterprise's publishable key as the query value `pk`.
 */
export function consumerOptOutBase(): string {
  return `${resolveApiBase()}/quilora/opt-out`;
}

/**
 * Takes the identifier off the suppression list. The reason staff give for
 * it goes along as the query value `reason` (trimmed; left out when blank),
 * so the backend can keep it in its compliance trail.
 */
export function liftSuppression(
  suppressionId: string,
  reason?: string,
  options?: CallOptions,
): Promise<void> {
  return act('DELETE', path`/quilora/suppression/${suppressionId}`, {
    query: { reason: trimmed(reason) },
    options,
  });
}

export function listAllowedDomains(options?: CallOptions): Promise<AllowedDomain[]> {
  return call('GET', '/quilora/allowlist', { options });
}

/** Allows scans to redirect to `domain` (sent trimmed and in lower case). */
export function allowRedirectDomain(domain: string, options?: CallOptions): Promise<void> {
  return act('POST', '/quilora/allowlist', {
    body: { domain: domain.trim().toLowerCase() },
    options,
  });
}

/**
 * Removes a domain from the redirect allowlist. A refusal must not read as
 * done while scans still redirect there, so every status but 2xx and 404
 * fails; the answer's body is not read.
 */
export async function removeAllowedDomain(domain: string, options?: CallOptions): Promise<void> {
  await callRaw('DELETE', path`/quilora/allowlist/${domain}`, { options }, [ALREADY_GONE]);
}

function trimmed(value: string | undefined): string | undefined {
  const text = value?.trim();
  return text ? text : undefined;
}
