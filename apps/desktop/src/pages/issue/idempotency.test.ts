import { describe, expect, it } from 'vitest';
import { IdempotencyKey } from './idempotency';

describe('idempotency key of the issue button', () => {
  it('stays for a retry, and is new after a success or an edit', () => {
    let n = 0;
    const key = new IdempotencyKey(() => `k${String(++n)}`);
    const first = key.current();
    expect(key.current()).toBe(first); // retry after a failure
    key.renew(); // success
    const second = key.current();
    expect(second).not.toBe(first);
    key.renew(); // edit
    expect(key.current()).not.toBe(second);
  });

  it('draws random UUIDs by default', () => {
    const a = new IdempotencyKey().current();
    const b = new IdempotencyKey().current();
    expect(a).toMatch(/^[0-9a-f-]{36}$/);
    expect(a).not.toBe(b);
  });
});
