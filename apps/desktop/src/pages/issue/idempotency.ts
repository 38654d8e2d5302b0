/**
 * The idempotency key of the issue button. A retry after a failure (perhaps
 * a lost answer of a batch that was in fact issued) must send the same key,
 * or the backend would issue a second batch of permanent codes; a success
 * or any edit of the form starts a new request with a new key.
 */
export class IdempotencyKey {
  private key: string | null = null;
  private request: string | null = null;

  constructor(private readonly draw: () => string = () => crypto.randomUUID()) {}

  /** The key of the next press. */
  current(): string {
    this.key ??= this.draw();
    return this.key;
  }

  /**
   * The key for sending `request` (its text): the current key while the
   * request is the one it was drawn for, else a new one, so that a form the
   * page changed by itself (a reloaded segment default) is a new request too.
   */
  for(request: string): string {
    if (this.request !== request) {
      this.key = null;
      this.request = request;
    }
    return this.current();
  }

  /** After a success or an edit. */
  renew(): void {
    this.key = null;
  }
}
