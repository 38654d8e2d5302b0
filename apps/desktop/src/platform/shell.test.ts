import { describe, expect, it } from 'vitest';
import { appVersion, invoke, isDesktop, listen } from './shell';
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

describe('the installed version', () => {
  // A bridge that answers the version query with `answer`.
  function bridgeAnswering(answer: () => Promise<unknown>): { command: string; args: unknown }[] {
    const calls: { command: string; args: unknown }[] = [];
    Object.defineProperty(window, '__ORVANE_SHELL__', {
      configurable: true,
      value: {
        invoke: (command: string, args: unknown) => {
          calls.push({ command, args });
          return answer();
        },
        listen: () => Promise.resolve(() => undefined),
      },
    });
    return calls;
  }

  it('is unknown in a plain browser', async () => {
    await expect(appVersion()).resolves.toBeNull();
  });

  it("asks the shell for the app's version", async () => {
    const calls = bridgeAnswering(() => Promise.resolve('0.1.1'));
    await expect(appVersion()).resolves.toBe('0.1.1');
    expect(calls).toEqual([{ command: 'plugin:app|version', args: {} }]);
  });

  it.each([
    ['a refusal', () => Promise.reject(new Error('plugin:app|version not allowed'))],
    ['an empty answer', () => Promise.resolve('  ')],
    ['a number', () => Promise.resolve(1)],
    ['null', () => Promise.resolve(null)],
  ])('is unknown after %s', async (_what, answer) => {
    bridgeAnswering(answer);
    await expect(appVersion()).resolves.toBeNull();
  });
});
