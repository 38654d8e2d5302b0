// @vitest-environment node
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

  it('keeps the key only while the request it was drawn for is unchanged', () => {
    let n = 0;
    const key = new IdempotencyKey(() => `k${String(++n)}`);
    const first = key.for('{"count":20}');
    expect(key.for('{"count":20}')).toBe(first);
    const changed = key.for('{"count":20,"purpose":"sku"}');
    expect(changed).not.toBe(first);
    expect(key.for('{"count":20}')).not.toBe(changed);
    key.renew();
    expect(key.for('{"count":20}')).not.toBe(first);
  });

  it('draws random UUIDs by default', () => {
    const a = new IdempotencyKey().current();
    const b = new IdempotencyKey().current();
    expect(a).toMatch(/^[0-9a-f-]{36}$/);
    expect(a).not.toBe(b);
  });
});
