import { describe, expect, it } from 'vitest';
import { PRODUCT_ID } from '@/api/product';
import { consoleShellConfig } from './ConsoleShell';

describe("the console's update check", () => {
  it('reads the installed version from the desktop shell, and none in a browser', async () => {
    const updates = consoleShellConfig().updates;
    expect(updates?.productId).toBe(PRODUCT_ID);
    expect(updates?.onUpgrade).toBeUndefined();
    await expect(updates?.getInstalledVersion?.()).resolves.toBeNull();

    Object.defineProperty(window, '__ORVANE_SHELL__', {
      configurable: true,
      value: {
        invoke: (command: string) =>
          command === 'plugin:app|version'
            ? Promise.resolve('0.1.1')
            : Promise.reject(new Error(`Command ${command} not found`)),
        listen: () => Promise.resolve(() => undefined),
      },
    });
    await expect(updates?.getInstalledVersion?.()).resolves.toBe('0.1.1');
  });
});
