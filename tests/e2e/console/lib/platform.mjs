// Starts platform-dev for the suite: a free port, a temporary data folder, a
// known demo password, and the console's origin allowed for CORS.
import { spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const DEMO_COMPANY = 'demo';
export const DEMO_PASSWORD = 'e2e-demo-password';

export async function startPlatform({ buildDir, allowOrigin }) {
  const binary = join(buildDir, 'bin', 'platform-dev');
  if (!existsSync(binary)) throw new Error(`platform-dev not built: ${binary}`);
  const data = await mkdtemp(join(tmpdir(), 'orvane-e2e-console-'));
  const args = ['--listen', '127.0.0.1:0', '--data', data, '--demo-password', DEMO_PASSWORD];
  if (allowOrigin) args.push('--allow-origin', allowOrigin);
  const child = spawn(binary, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  const baseUrl = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`platform-dev did not start:\n${log}`)), 20_000);
    const onData = (chunk) => {
      log += chunk.toString();
      const m = /listening (http:\/\/127\.0\.0\.1:\d+)/.exec(log);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', onData);
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`platform-dev exited with ${code}:\n${log}`));
    });
  });
  // Keep draining so the server never blocks on a full pipe; keep the tail for failures.
  child.stdout.on('data', (c) => (log = (log + c.toString()).slice(-20_000)));
  child.stderr.on('data', (c) => (log = (log + c.toString()).slice(-20_000)));
  return {
    baseUrl,
    apiBase: `${baseUrl}/api/v1`,
    log: () => log,
    async stop() {
      if (child.exitCode === null) {
        child.kill('SIGTERM');
        await new Promise((ok) => {
          const t = setTimeout(() => {
            child.kill('SIGKILL');
            ok();
          }, 5000);
          child.once('exit', () => {
            clearTimeout(t);
            ok();
          });
        });
      }
      await rm(data, { recursive: true, force: true });
    },
  };
}
