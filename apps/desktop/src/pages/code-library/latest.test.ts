import { describe, expect, it } from 'vitest';
import { LatestRequest } from './latest';

describe('newest request wins', () => {
  it('aborts the earlier request and tells its late answer apart', () => {
    const latest = new LatestRequest();
    const first = latest.start();
    const second = latest.start();
    expect(first.signal.aborted).toBe(true);
    expect(first.isLatest()).toBe(false);
    expect(second.isLatest()).toBe(true);
    latest.cancel();
    expect(second.signal.aborted).toBe(true);
    expect(second.isLatest()).toBe(false);
  });
});
