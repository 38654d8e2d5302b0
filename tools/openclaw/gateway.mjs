// Runs the assistant's agent gateway (the pinned OpenClaw package installed
// next to this file by script/setup) for development and tests: a fresh
// state folder, token auth on loopback, the local scripted model of
// platform-dev as the only model provider, every outward feature off.
//
//   import { startGateway } from '../../tools/openclaw/gateway.mjs';
//   const gw = await startGateway({ modelBaseUrl, allowedOrigins: ['http://127.0.0.1:5113'] });
//   ... gw.wsUrl, gw.token ...
//   await gw.stop();
//
// As a command (script/run):
//   node tools/openclaw/gateway.mjs --state DIR --model-base URL [--port N] [--origin O]...
// prints one line "ready <ws url>" once a client completes the handshake,
// writes the token to DIR/gateway-token (mode 0600) and runs until stopped.
import { spawn } from 'node:child_process';
import { createHash, generateKeyPairSync, randomBytes, sign } from 'node:crypto';
import { existsSync } from 'node:fs';
import { chmod, mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
export const GATEWAY_ENTRY = join(here, 'node_modules', 'openclaw', 'openclaw.mjs');
/** The model id the gateway's agents use; platform-dev answers for it. */
export const MODEL_REF = 'orvane/orvane-scripted';

/** Environment switches that keep the gateway from reaching outside. */
export const OFFLINE_ENV = Object.freeze({
  OPENCLAW_NO_AUTO_UPDATE: '1',
  DO_NOT_TRACK: '1',
  OPENCLAW_DISABLE_BONJOUR: '1',
  OPENCLAW_SKIP_CHANNELS: '1',
  OPENCLAW_NO_RESPAWN: '1',
  OPENCLAW_EXEC_SHELL_SNAPSHOT: '0',
});

/** The gateway's configuration for a local model at `modelBaseUrl` (ends in "/v1"). */
export function gatewayConfig({ port, token, modelBaseUrl, allowedOrigins = [], workspace, logFile }) {
  return {
    gateway: {
      mode: 'local',
      port,
      auth: { mode: 'token', token },
      controlUi: { allowedOrigins },
    },
    models: {
      mode: 'replace',
      catalogRefresh: { enabled: false },
      providers: {
        orvane: {
          baseUrl: modelBaseUrl,
          apiKey: 'orvane-local',
          api: 'openai-completions',
          models: [
            {
              id: 'orvane-scripted',
              name: 'Orvane scripted model',
              reasoning: false,
              input: ['text'],
              cost: { input: 0, output: 0, cacheRead: 0, cacheWrite: 0 },
              contextWindow: 32768,
              maxTokens: 4096,
            },
          ],
        },
      },
    },
    agents: { defaults: { model: { primary: MODEL_REF }, workspace } },
    logging: { file: logFile },
    update: { checkOnStart: false },
    telemetry: { enabled: false },
    discovery: { mdns: { mode: 'off' } },
  };
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const b64url = (buf) => Buffer.from(buf).toString('base64url');

/**
 * One full handshake as the console makes it: resolves to the hello payload,
 * rejects with the gateway's error (code, message) or the socket's close.
 */
export function handshake(wsUrl, token, { origin = 'http://127.0.0.1', timeoutMs = 10_000 } = {}) {
  const { publicKey, privateKey } = generateKeyPairSync('ed25519');
  const raw = publicKey.export({ format: 'der', type: 'spki' }).subarray(-32);
  const id = createHash('sha256').update(raw).digest('hex');
  const scopes = ['operator.read'];
  return new Promise((resolve, reject) => {
    let settled = false;
    const ws = new WebSocket(wsUrl, { headers: { Origin: origin } });
    const done = (fn, value) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      try {
        ws.close();
      } catch {
        // already closing
      }
      fn(value);
    };
    const timer = setTimeout(() => done(reject, new Error('handshake timeout')), timeoutMs);
    ws.onerror = () => done(reject, new Error('socket error'));
    let refused = null;
    ws.onclose = (e) => {
      if (refused) refused.closeCode = e.code;
      done(reject, refused ?? new Error(`closed ${e.code} ${e.reason}`));
    };
    ws.onmessage = (e) => {
      let frame;
      try {
        frame = JSON.parse(String(e.data));
      } catch {
        return;
      }
      if (frame.type === 'event' && frame.event === 'connect.challenge') {
        const { nonce, ts } = frame.payload ?? {};
        const text = ['v2', id, 'openclaw-control-ui', 'ui', 'operator', scopes.join(','), String(ts), token, nonce].join('|');
        const signature = b64url(sign(null, Buffer.from(text, 'utf8'), privateKey));
        ws.send(
          JSON.stringify({
            type: 'req',
            id: 'probe-1',
            method: 'connect',
            params: {
              minProtocol: 3,
              maxProtocol: 4,
              client: { id: 'openclaw-control-ui', mode: 'ui', version: '0.1.0', platform: 'node', displayName: 'Orvane' },
              role: 'operator',
              scopes,
              caps: ['tool-events'],
              auth: { token },
              device: { id, publicKey: b64url(raw), signature, signedAt: ts, nonce },
            },
          }),
        );
      } else if (frame.type === 'res' && frame.id === 'probe-1') {
        if (frame.ok) done(resolve, frame.payload);
        else {
          // Wait for the gateway's own close, whose code tells the reason apart.
          refused = new Error(frame.error?.message ?? 'connect refused');
          refused.code = frame.error?.code;
          setTimeout(() => done(reject, refused), 5000);
        }
      }
    };
  });
}

/**
 * Starts the gateway and resolves once a handshake succeeds (the challenge
 * alone comes before it is ready). Everything it writes stays in `stateDir`
 * (a fresh temporary folder unless given; removed at stop when made here).
 */
export async function startGateway({
  modelBaseUrl,
  allowedOrigins = [],
  port,
  token = randomBytes(24).toString('base64url'),
  stateDir,
  readyTimeoutMs = 240_000,
  node = process.execPath,
  onLog,
} = {}) {
  if (!existsSync(GATEWAY_ENTRY)) {
    throw new Error(`the OpenClaw gateway is not installed (${GATEWAY_ENTRY}); run script/setup`);
  }
  if (!modelBaseUrl) throw new Error('startGateway: modelBaseUrl is required');
  const ownState = !stateDir;
  const root = stateDir ?? (await mkdtemp(join(tmpdir(), 'orvane-gateway-')));
  const home = join(root, 'home');
  const state = join(root, 'state');
  const workspace = join(root, 'workspace');
  const tmp = join(root, 'tmp');
  for (const dir of [home, state, workspace, tmp]) await mkdir(dir, { recursive: true, mode: 0o700 });
  const gwPort = port ?? (await freePort());
  const configPath = join(state, 'openclaw.json');
  const config = gatewayConfig({
    port: gwPort,
    token,
    modelBaseUrl,
    allowedOrigins,
    workspace,
    logFile: join(root, 'gateway-file.log'),
  });
  await writeFile(configPath, JSON.stringify(config, null, 2), { mode: 0o600 });
  await writeFile(join(root, 'gateway-token'), token, { mode: 0o600 });
  await chmod(join(root, 'gateway-token'), 0o600);

  const env = { ...process.env, ...OFFLINE_ENV };
  // The compile cache makes the launcher respawn itself; the pid held here must be the gateway.
  delete env.NODE_COMPILE_CACHE;
  Object.assign(env, {
    HOME: home,
    TMPDIR: tmp,
    OPENCLAW_CONFIG_PATH: configPath,
    OPENCLAW_STATE_DIR: state,
    OPENCLAW_GATEWAY_PORT: String(gwPort),
    OPENCLAW_CLAWHUB_URL: new URL(modelBaseUrl).origin,
    PATH: `${dirname(node)}:${process.env.PATH ?? ''}`,
  });
  const child = spawn(node, [GATEWAY_ENTRY, 'gateway', 'run', '--port', String(gwPort)], {
    cwd: workspace,
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let log = '';
  const keep = (c) => {
    const text = c.toString();
    log = (log + text).slice(-100_000);
    onLog?.(text);
  };
  child.stdout.on('data', keep);
  child.stderr.on('data', keep);
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  let gone = false;
  void exited.then(() => (gone = true));

  const wsUrl = `ws://127.0.0.1:${gwPort}`;
  let stopped;
  const gateway = {
    wsUrl,
    token,
    port: gwPort,
    pid: child.pid,
    root,
    log: () => log,
    stop() {
      stopped ??= (async () => {
        if (!gone) {
          child.kill('SIGTERM');
          const timer = setTimeout(() => child.kill('SIGKILL'), 15_000);
          await exited;
          clearTimeout(timer);
        }
        if (ownState) await rm(root, { recursive: true, force: true });
      })();
      return stopped;
    },
  };

  const deadline = Date.now() + readyTimeoutMs;
  let last = 'not started';
  while (Date.now() < deadline) {
    if (gone) {
      await gateway.stop();
      throw new Error(`the gateway exited during start-up:\n${log.slice(-4000)}`);
    }
    try {
      await handshake(wsUrl, token);
      return gateway;
    } catch (e) {
      last = e.message;
    }
    await new Promise((r) => setTimeout(r, 1000));
  }
  await gateway.stop();
  throw new Error(`the gateway did not complete a handshake within ${readyTimeoutMs} ms (${last}):\n${log.slice(-4000)}`);
}

function parseArgs(argv) {
  const out = { origins: [] };
  for (let i = 0; i < argv.length; i++) {
    const value = argv[i + 1];
    switch (argv[i]) {
      case '--state':
        out.state = value;
        i++;
        break;
      case '--model-base':
        out.modelBase = value;
        i++;
        break;
      case '--port':
        out.port = Number(value);
        i++;
        break;
      case '--origin':
        out.origins.push(value);
        i++;
        break;
      default:
        throw new Error(`unknown argument ${argv[i]}`);
    }
  }
  if (!out.state || !out.modelBase) throw new Error('usage: gateway.mjs --state DIR --model-base URL [--port N] [--origin O]...');
  return out;
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const args = parseArgs(process.argv.slice(2));
  // A state folder from an earlier run: the gateway restores hand-written config from its own copy.
  await rm(args.state, { recursive: true, force: true });
  const logFile = join(args.state, 'gateway.log');
  await mkdir(args.state, { recursive: true, mode: 0o700 });
  const { appendFileSync } = await import('node:fs');
  const gw = await startGateway({
    modelBaseUrl: args.modelBase,
    allowedOrigins: args.origins,
    port: args.port,
    stateDir: args.state,
    onLog: (text) => appendFileSync(logFile, text),
  });
  process.stdout.write(`ready ${gw.wsUrl}\n`);
  const stop = () => void gw.stop().then(() => process.exit(0));
  process.once('SIGTERM', stop);
  process.once('SIGINT', stop);
}
