import { errorMessage } from '@/api/errors';
import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useState,
  type ReactElement,
  type ReactNode,
} from 'react';
import {
  KEEP_ALIVE_INTERVAL_MS,
  ensureSession,
  keepAliveTick,
  refreshSession,
  signIn,
  signOut,
} from './lifecycle';
import { type Credentials, type SessionOptions } from './types';
import { listenSharedSessionChanges } from './lifecycle';
import { writeItem } from './storage';
import {
  commitSignIn,
  isSignedIn,
  onTokensChanged,
  readDisplayName,
  readStoredTokens,
} from './tokens';
import { AUTH_SOURCE_KEY, type TokenSet } from './types';

export interface AuthState {
  isAuthenticated: boolean;
  isLoading: boolean;
  /** The stored set, even when expired. */
  tokens: TokenSet | null;
  displayName: string | null;
  error: string | null;
  login: (credentials: Credentials) => Promise<void>;
  /** True when signed out; false with `error` set otherwise. */
  logout: () => Promise<boolean>;
  refresh: (orgId?: string) => Promise<boolean>;
  sync: () => Promise<boolean>;
}

type Snapshot = Pick<AuthState, 'isAuthenticated' | 'tokens' | 'displayName'>;

function snapshot(): Snapshot {
  return {
    isAuthenticated: isSignedIn(),
    tokens: readStoredTokens(),
    displayName: readDisplayName(),
  };
}

function messageOf(error: unknown, fallback: string): string {
  return errorMessage(error) || fallback;
}

const AuthContext = createContext<AuthState | null>(null);

/** Runs `fn` on every keep-alive occasion: each minute, focus, coming online, becoming visible. */
export function useKeepAlive(fn: () => void): void {
  useEffect(() => {
    const onVisible = (): void => {
      if (document.visibilityState === 'visible') fn();
    };
    const timer = setInterval(fn, KEEP_ALIVE_INTERVAL_MS);
    window.addEventListener('focus', fn);
    window.addEventListener('online', fn);
    document.addEventListener('visibilitychange', onVisible);
    return () => {
      clearInterval(timer);
      window.removeEventListener('focus', fn);
      window.removeEventListener('online', fn);
      document.removeEventListener('visibilitychange', onVisible);
    };
  }, [fn]);
}

/** Re-checks the session whenever another local tool changes the shared one. */
export function useSharedSessionChanges(options: SessionOptions): void {
  useEffect(() => {
    let unsubscribe: (() => void) | undefined;
    let live = true;
    void listenSharedSessionChanges(options).then((off) => {
      if (live) unsubscribe = off;
      else off();
    });
    return () => {
      live = false;
      unsubscribe?.();
    };
  }, [options]);
}

export interface AuthProviderProps {
  children?: ReactNode;
  options?: SessionOptions;
}

const NO_OPTIONS: SessionOptions = {};

/** Holds the authentication state and keeps the session alive while mounted. */
export function AuthProvider({ children, options = NO_OPTIONS }: AuthProviderProps): ReactElement {
  const [state, setState] = useState<Snapshot>(snapshot);
  const [isLoading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const reread = useCallback(() => {
    setState(snapshot());
  }, []);

  useEffect(() => {
    let live = true;
    void ensureSession(options).then(() => {
      if (!live) return;
      reread();
      setLoading(false);
    });
    return () => {
      live = false;
    };
  }, [options, reread]);

  useEffect(() => onTokensChanged(reread), [reread]);
  useSharedSessionChanges(options);
  // Re-read after each tick too: time alone can end a session.
  const tick = useCallback(() => {
    void keepAliveTick(options).finally(reread);
  }, [options, reread]);
  useKeepAlive(tick);

  const login = useCallback(
    async (credentials: Credentials): Promise<void> => {
      setLoading(true);
      setError(null);
      try {
        const tokens = await signIn(credentials, options);
        await commitSignIn(tokens, `${credentials.companyName} · ${credentials.username}`);
        writeItem('session', AUTH_SOURCE_KEY, 'login');
        reread();
        if (!isSignedIn()) throw new Error('session changed');
        setLoading(false);
      } catch (failure) {
        setError(messageOf(failure, '登录失败'));
        setLoading(false);
        throw failure;
      }
    },
    [options, reread],
  );

  const logout = useCallback(async (): Promise<boolean> => {
    try {
      await signOut({ ...options, redirectTo: null });
      return true;
    } catch (failure) {
      setError(messageOf(failure, '退出失败'));
      return false;
    }
  }, [options]);

  const refresh = useCallback(
    async (orgId?: string): Promise<boolean> => {
      try {
        await refreshSession(orgId, options);
        return true;
      } catch {
        return false;
      } finally {
        reread();
      }
    },
    [options, reread],
  );

  const sync = useCallback(async (): Promise<boolean> => {
    const answer = await ensureSession(options);
    reread();
    return answer;
  }, [options, reread]);

  const value = useMemo<AuthState>(
    () => ({ ...state, isLoading, error, login, logout, refresh, sync }),
    [state, isLoading, error, login, logout, refresh, sync],
  );
  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}

export function useAuth(): AuthState {
  const value = useContext(AuthContext);
  if (!value) throw new Error('useAuth() must be called inside <AuthProvider>');
  return value;
}
