import { invoke, isDesktop, listen, type Unlisten } from '@/platform/shell';
import type { RuntimeEndpoint } from '../gateway/protocol';

// The host that keeps the assistant's runtime: the desktop shell through its
// bridge, or in a browser build the gateway named by build settings.

export interface DownloadProgress {
  phase: string;
  downloaded: number;
  total: number;
}

export interface StartArgs {
  jwt: string;
  coreBaseUrl: string;
  enterpriseId: string | null;
}

export interface OpenclawHost {
  getStatus(): Promise<string>;
  startRuntime(args: StartArgs): Promise<void>;
  getEndpoint(): Promise<RuntimeEndpoint | null>;
  /** Without arguments: the gateway token after a change of the user's role. */
  refreshJwt(args?: { jwt: string; enterpriseId: string | null }): Promise<void>;
  onDownloadProgress(handler: (progress: DownloadProgress) => void): Promise<Unlisten>;
  onRestarted(handler: () => void): Promise<Unlisten>;
}

function endpointOf(value: unknown): RuntimeEndpoint | null {
  if (typeof value !== 'object' || value === null) return null;
  const { ws_url: wsUrl, token, version } = value as Record<string, unknown>;
  if (typeof wsUrl !== 'string' || wsUrl === '' || typeof token !== 'string') return null;
  return typeof version === 'string' ? { ws_url: wsUrl, token, version } : { ws_url: wsUrl, token };
}

function number(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

/** The desktop shell's runtime commands (a shell without them fails each call). */
export const bridgeHost: OpenclawHost = {
  async getStatus() {
    const answer = await invoke('get_openclaw_status');
    return typeof answer === 'string' ? answer : answer.status;
  },
  async startRuntime(args) {
    await invoke('start_openclaw_runtime', args);
  },
  async getEndpoint() {
    return endpointOf(await invoke('get_openclaw_endpoint'));
  },
  async refreshJwt(args) {
    await invoke('refresh_openclaw_jwt', args ?? {});
  },
  onDownloadProgress(handler) {
    return listen('openclaw-download-progress', ({ payload }) => {
      handler({
        phase: typeof payload.phase === 'string' ? payload.phase : '',
        downloaded: number(payload.downloaded),
        total: number(payload.total),
      });
    });
  },
  onRestarted(handler) {
    return listen('openclaw-restarted', () => {
      handler();
    });
  },
};

const noUnlisten: Unlisten = () => undefined;

/** A gateway that is simply there: the browser development build's. */
export function fixedHost(endpoint: RuntimeEndpoint): OpenclawHost {
  return {
    getStatus: () => Promise.resolve('running'),
    startRuntime: () => Promise.resolve(),
    getEndpoint: () => Promise.resolve(endpoint),
    refreshJwt: () => Promise.resolve(),
    onDownloadProgress: () => Promise.resolve(noUnlisten),
    onRestarted: () => Promise.resolve(noUnlisten),
  };
}

/** The gateway of the browser build's settings, when both are given. */
export function buildSettingsEndpoint(
  env: Readonly<Record<string, string | undefined>> = import.meta.env,
): RuntimeEndpoint | null {
  const wsUrl = env['VITE_OPENCLAW_WS_URL']?.trim();
  const token = env['VITE_OPENCLAW_TOKEN']?.trim();
  return wsUrl && token ? { ws_url: wsUrl, token } : null;
}

export function currentHost(): OpenclawHost {
  if (isDesktop()) return bridgeHost;
  const fixed = buildSettingsEndpoint();
  return fixed ? fixedHost(fixed) : bridgeHost;
}
