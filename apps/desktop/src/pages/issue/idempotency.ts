/**
 * The idempotency key of the issue button. A retry after a failure (perhaps
 * a lost answer of a batch that was in fact issued) must send the same key,
 * or the backend would issue a second batch of permanent codes; a success
 * or any edit of the form starts a new request with a new key.
 */
export class IdempotencyKey {
  private key: string | null = null;

  constructor(private readonly draw: () => string = () => crypto.randomUUID()) {}

  /** The key of the next press. */
  current(): string {
    this.key ??= this.draw();
    return this.key;
  }

  /** After a success or an edit. */
  renew(): void {
    this.key = null;
  }
}
