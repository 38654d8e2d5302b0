/**
 * Keeps only the newest of overlapping requests: starting one aborts the
 * one before, and an answer that still arrives for an older one is to be
 * dropped (`isLatest` tells).
 */
export class LatestRequest {
  private count = 0;
  private controller: AbortController | null = null;

  start(): { signal: AbortSignal; isLatest: () => boolean } {
    this.controller?.abort();
    const controller = new AbortController();
    this.controller = controller;
    const id = ++this.count;
    return { signal: controller.signal, isLatest: () => id === this.count };
  }

  /** When the page goes away. */
  cancel(): void {
    this.controller?.abort();
    this.count++;
  }
}
