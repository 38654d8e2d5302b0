import { describe, expect, it } from 'vitest';
import { invoke, isDesktop, listen } from './shell';
import { FakeShell } from '@/test/fakeShell';

describe('shell bridge', () => {
  it('is absent in a plain browser', async () => {
    expect(isDesktop()).toBe(false);
    await expect(invoke('read_session_credential')).rejects.toThrow('desktop shell unavailable');
  });

  it('passes commands through and rejects with the exact error text', async () => {
    const shell = new FakeShell().install();
    expect(isDesktop()).toBe(true);
    await expect(invoke('read_session_credential')).resolves.toBeNull();
    shell.fail('clear_session_credential', 'session lock busy');
    await expect(invoke('clear_session_credential')).rejects.toThrow(
      new Error('session lock busy'),
    );
    expect(shell.calls.map((c) => c.args)).toEqual([{}, {}]);
  });

  it('delivers event payloads until unsubscribed', async () => {
    const shell = new FakeShell().install();
    const seen: unknown[] = [];
    const off = await listen('orvane-identity-changed', (m) => seen.push(m.payload));
    shell.emit('orvane-identity-changed', 'ann:org-1');
    off();
    shell.emit('orvane-identity-changed', 'bob:org-1');
    expect(seen).toEqual(['ann:org-1']);
  });
});
