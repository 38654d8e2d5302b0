// Builds the console for the suite with the platform server's address as its
// API base. The build goes to the suite's own folder, so the desktop app's
// embedded dist/ (built against the default base) is left alone.
import { spawn } from 'node:child_process';

/** `env` adds build settings (such as the browser build's assistant gateway). */
export function buildConsole({ desktopDir, outDir, apiBase, env = {} }) {
  return new Promise((resolve, reject) => {
    const child = spawn('npm', ['run', '--silent', 'build', '--', '--outDir', outDir, '--emptyOutDir'], {
      cwd: desktopDir,
      env: { ...process.env, ...env, VITE_QUILORA_API_BASE: apiBase },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let out = '';
    child.stdout.on('data', (c) => (out += c));
    child.stderr.on('data', (c) => (out += c));
    child.once('error', reject);
    child.once('exit', (code) =>
      code === 0 ? resolve() : reject(new Error(`console build failed (${code}):\n${out.slice(-4000)}`)),
    );
  });
}
