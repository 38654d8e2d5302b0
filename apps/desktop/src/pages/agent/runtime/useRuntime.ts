import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { resolveApiBase } from '@/api/client';
import { errorMessage } from '@/api/errors';
import { currentAccessToken, currentOrgId, onTokensChanged } from '@/session/tokens';
import type { RuntimeEndpoint } from '../gateway/protocol';
import type { DownloadProgress, OpenclawHost } from './host';

export type RuntimeState =
  | { kind: 'no-token' }
  | { kind: 'preparing'; status: string; progress: DownloadProgress | null }
  | { kind: 'running'; endpoint: RuntimeEndpoint | null }
  | { kind: 'failed'; error: string };

const RESTART_REFETCH_MS = 200;

/** The backend's base without its "/api/v1". */
export function coreBaseUrl(apiBase: string = resolveApiBase()): string {
  return apiBase.replace(/\/+$/, '').replace(/\/api\/v1$/, '');
}

function subscribe(onChange: () => void): () => void {
  return onTokensChanged(onChange);
}

function signedIn(): boolean {
  return currentAccessToken() !== null;
}

/**
 * The runtime's start-up as the assistant area shows it: ask the host for
 * the status, start the runtime when it is idle or failed, then fetch the
 * gateway endpoint. `retry` starts it again after a failure.
 */
export function useRuntime(host: OpenclawHost): { state: RuntimeState; retry: () => void } {
  const hasToken = useSyncExternalStore(subscribe, signedIn, () => false);
  const [state, setState] = useState<RuntimeState>(
    hasToken ? { kind: 'preparing', status: 'idle', progress: null } : { kind: 'no-token' },
  );
  const live = useRef(0);

  const fetchEndpoint = useCallback(
    async (run: number): Promise<void> => {
      const endpoint = await host.getEndpoint();
      if (live.current !== run) return;
      setState(
        endpoint
          ? { kind: 'running', endpoint }
          : { kind: 'preparing', status: 'running', progress: null },
      );
    },
    [host],
  );

  const start = useCallback(
    async (run: number): Promise<void> => {
      const jwt = currentAccessToken();
      if (!jwt) return;
      setState({ kind: 'preparing', status: 'downloading', progress: null });
      try {
        await host.startRuntime({ jwt, coreBaseUrl: coreBaseUrl(), enterpriseId: currentOrgId() });
        if (live.current !== run) return;
        await fetchEndpoint(run);
      } catch (e) {
        if (live.current === run) setState({ kind: 'failed', error: errorMessage(e) });
      }
    },
    [host, fetchEndpoint],
  );

  useEffect(() => {
    const run = ++live.current;
    if (!hasToken) return undefined;
    void (async () => {
      try {
        const status = await host.getStatus();
        if (live.current !== run) return;
        if (status === 'running') await fetchEndpoint(run);
        else if (status === 'idle' || status === 'failed') await start(run);
        else setState({ kind: 'preparing', status, progress: null });
      } catch (e) {
        if (live.current === run) setState({ kind: 'failed', error: errorMessage(e) });
      }
    })();
    const unlisten: (() => void)[] = [];
    const keep = (p: Promise<() => void>): void => {
      p.then(
        (off) => {
          if (live.current === run) unlisten.push(off);
          else off();
        },
        () => undefined,
      );
    };
    keep(
      host.onDownloadProgress((progress) => {
        if (live.current !== run) return;
        setState((s) => (s.kind === 'preparing' ? { ...s, progress } : s));
      }),
    );
    keep(
      host.onRestarted(() => {
        if (live.current !== run) return;
        setState({ kind: 'running', endpoint: null });
        setTimeout(() => {
          fetchEndpoint(run).catch((e: unknown) => {
            console.warn('[openclaw] re-fetch endpoint after restart failed:', e);
          });
        }, RESTART_REFETCH_MS);
      }),
    );
    return () => {
      live.current += 1;
      for (const off of unlisten) off();
    };
  }, [hasToken, host, fetchEndpoint, start]);

  const retry = useCallback(() => {
    void start(live.current);
  }, [start]);

  return { state: hasToken ? state : { kind: 'no-token' }, retry };
}
