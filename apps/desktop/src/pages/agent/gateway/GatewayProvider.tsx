import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useState,
  useSyncExternalStore,
} from 'react';
import type { ReactElement, ReactNode } from 'react';
import { currentAccessToken } from '@/session/tokens';
import type { OpenclawHost } from '../runtime/host';
import { GatewayClient, type ConnectionStatus } from './client';
import { deviceIdentity } from './device';
import type { RuntimeEndpoint } from './protocol';
import { EMPTY_USER_CONFIG, loadUserConfig, type UserConfig } from './userConfig';

export interface GatewayValue {
  client: GatewayClient;
  status: ConnectionStatus;
  config: UserConfig;
  refreshConfig: () => Promise<void>;
}

const GatewayContext = createContext<GatewayValue | null>(null);

export function useGateway(): GatewayValue {
  const value = useContext(GatewayContext);
  if (!value) {
    throw new Error('useGateway: missing <GatewayProvider> — wrap the assistant with the provider');
  }
  return value;
}

function isRoleChange(payload: unknown): boolean {
  return (
    typeof payload === 'object' &&
    payload !== null &&
    (payload as Record<string, unknown>)['scope'] === 'role.changed'
  );
}

/** One gateway client for the endpoint, living as long as the assistant area. */
export function GatewayProvider({
  endpoint,
  host,
  children,
}: {
  endpoint: RuntimeEndpoint;
  host: OpenclawHost;
  children: ReactNode;
}): ReactElement {
  const client = useMemo(
    () => new GatewayClient({ endpoint, identity: deviceIdentity, jwt: currentAccessToken }),
    [endpoint],
  );
  const status = useSyncExternalStore(
    useCallback((onChange: () => void) => client.onStatus(onChange), [client]),
    () => client.status,
  );
  // The configuration belongs to the client it was loaded through.
  const [loaded, setLoaded] = useState<{ client: GatewayClient; config: UserConfig } | null>(null);
  const config = loaded?.client === client ? loaded.config : EMPTY_USER_CONFIG;

  useEffect(() => {
    let current = true;
    const reload = async (): Promise<void> => {
      const next = await loadUserConfig(client, endpoint.token);
      if (current) setLoaded({ client, config: next });
    };
    const offConnect = client.onConnect(() => void reload());
    const onConfigChanged = (payload: unknown): void => {
      if (client.status !== 'open') return;
      void reload();
      if (!isRoleChange(payload)) return;
      host.refreshJwt().catch((e: unknown) => {
        console.warn('[role.changed] refresh_openclaw_jwt failed:', e);
      });
      client.reconnectNow(1000, 'role-changed');
    };
    // The stock gateway names the event "config.changed".
    const offChanged = client.subscribe('config-changed', onConfigChanged);
    const offStock = client.subscribe('config.changed', onConfigChanged);
    client.start();
    return () => {
      current = false;
      offConnect();
      offChanged();
      offStock();
      client.stop();
    };
  }, [client, endpoint.token, host]);

  const value = useMemo<GatewayValue>(
    () => ({
      client,
      status,
      config,
      refreshConfig: async () => {
        setLoaded({ client, config: await loadUserConfig(client, endpoint.token) });
      },
    }),
    [client, status, config, endpoint.token],
  );
  return <GatewayContext.Provider value={value}>{children}</GatewayContext.Provider>;
}
