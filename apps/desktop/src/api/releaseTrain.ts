import { withQuery } from './catalogue/request';
import { parseJson, readText, unsignedFetch } from './client';
import { ApiError } from './errors';

/**
 * Asks the platform at `origin` for the current release train and hands back
 * its JSON as sent. Only the bearer token goes along: the train is the same
 * for everyone, so no cookie or organisation is sent.
 */
export async function requestReleaseTrain(
  origin: string,
  accessToken: string,
  channel: string,
  options: { signal?: AbortSignal } = {},
): Promise<unknown> {
  const init: RequestInit = {
    headers: { Authorization: `Bearer ${accessToken}` },
    credentials: 'omit',
  };
  if (options.signal) init.signal = options.signal;
  const response = await unsignedFetch(
    withQuery('/platform/release-train/current', { channel }),
    init,
    { apiBase: `${origin.replace(/\/$/, '')}/api/v1` },
  );
  if (!response.ok) {
    const text = await readText(response);
    throw new ApiError(`release-train ${response.status}`, response.status, text, parseJson(text));
  }
  return (await response.json()) as unknown;
}
