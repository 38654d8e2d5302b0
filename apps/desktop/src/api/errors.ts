/**
 * A backend call that was answered with a failure status. `message` is the
 * text the page shows; `status` and the body let callers tell cases apart
 * (a 403 scope refusal, a 409 conflict) without parsing the message.
 */
export class ApiError extends Error {
  readonly status: number;
  /** The response text as received (empty when it could not be read). */
  readonly responseText: string;
  /** The response text parsed as JSON; absent when it is not JSON. */
  declare readonly responseBody?: unknown;

  constructor(message: string, status: number, responseText = '', responseBody?: unknown) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
    this.responseText = responseText;
    if (responseBody !== undefined) this.responseBody = responseBody;
  }
}

/** The text to show for a failure, whatever was thrown. */
export function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  return String(error);
}

/** True for the rejection of a request whose abort signal fired. */
export function isAbort(error: unknown): boolean {
  return error instanceof DOMException && error.name === 'AbortError';
}
