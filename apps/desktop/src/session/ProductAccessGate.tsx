import { Button, Card } from '@heroui/react';
import { errorMessage } from '@/api/errors';
import { useCallback, useEffect, useState, type ReactElement, type ReactNode } from 'react';
import { PRODUCT_ID } from '@/api/product';
import { useSharedSessionChanges } from './AuthProvider';
import { ACCESS_TIMEOUT_TEXT, checkProductAccess, ensureSession, signOut } from './lifecycle';
import { type SessionOptions } from './types';
import { currentTokens, currentUserKey, isSignedIn, onTokensChanged } from './tokens';

export const ACCESS_RECHECK_MS = 60_000;
export const ACCESS_TIMEOUT_MS = 10_000;

interface Verdict {
  key: string;
  allowed: boolean;
  message?: string;
}

export interface ProductAccessGateProps {
  productId?: string;
  children?: ReactNode;
  options?: SessionOptions;
  /** How long one check may take. */
  timeoutMs?: number;
}

const NO_OPTIONS: SessionOptions = {};

function accessKey(productId: string): string {
  return JSON.stringify([productId, currentUserKey(), currentTokens()?.scopes ?? []]);
}

/**
 * Shows the console only to accounts that may use the product (and to nobody
 * signed in, so the login page can appear). A recheck keeps the previous
 * verdict on screen until its answer arrives.
 */
export function ProductAccessGate({
  productId = PRODUCT_ID,
  children,
  options = NO_OPTIONS,
  timeoutMs = ACCESS_TIMEOUT_MS,
}: ProductAccessGateProps): ReactElement {
  const [ready, setReady] = useState(false);
  const [recheck, setRecheck] = useState(0);
  const [tokensSeen, setTokensSeen] = useState(0);
  const [verdict, setVerdict] = useState<Verdict | null>(null);

  useEffect(() => {
    let live = true;
    void ensureSession(options).finally(() => {
      if (live) setReady(true);
    });
    return () => {
      live = false;
    };
  }, [options]);
  useSharedSessionChanges(options);
  useEffect(
    () =>
      onTokensChanged(() => {
        setTokensSeen((n) => n + 1);
      }),
    [],
  );
  useEffect(() => {
    const bump = (): void => {
      setRecheck((n) => n + 1);
    };
    const timer = setInterval(bump, ACCESS_RECHECK_MS);
    window.addEventListener('focus', bump);
    return () => {
      clearInterval(timer);
      window.removeEventListener('focus', bump);
    };
  }, []);

  const signedIn = isSignedIn();
  const key = accessKey(productId);

  useEffect(() => {
    if (!ready || !signedIn) return;
    const controller = new AbortController();
    const timer = setTimeout(() => {
      controller.abort();
      setVerdict({ key, allowed: false, message: ACCESS_TIMEOUT_TEXT });
    }, timeoutMs);
    checkProductAccess(productId, controller.signal, options).then(
      (outcome) => {
        if (controller.signal.aborted) return;
        clearTimeout(timer);
        setVerdict(
          outcome.allowed
            ? { key, allowed: true }
            : { key, allowed: false, message: outcome.message },
        );
      },
      (error: unknown) => {
        if (controller.signal.aborted) return;
        clearTimeout(timer);
        setVerdict({ key, allowed: false, message: errorMessage(error) });
      },
    );
    return () => {
      clearTimeout(timer);
      controller.abort();
    };
  }, [ready, signedIn, key, recheck, tokensSeen, productId, options, timeoutMs]);

  const leave = useCallback(() => {
    signOut({ ...options, redirectTo: '/login' }).catch((error: unknown) => {
      setVerdict({ key, allowed: false, message: errorMessage(error) });
    });
  }, [options, key]);

  if (ready && !signedIn) return <>{children}</>;
  if (ready && verdict?.key === key && verdict.allowed) return <>{children}</>;

  const refusal = ready && verdict?.key === key && !verdict.allowed ? verdict : null;
  return (
    <main className="flex min-h-screen items-center justify-center p-6">
      <Card className="w-full max-w-md" role="status" aria-live="polite">
        <Card.Header>
          <Card.Title className="text-lg font-semibold">
            {refusal ? '无法进入此应用' : '正在验证应用授权'}
          </Card.Title>
          <Card.Description>{refusal ? refusal.message : '请稍候…'}</Card.Description>
        </Card.Header>
        {refusal && (
          <Card.Footer className="flex gap-2">
            <Button
              variant="primary"
              onPress={() => {
                setRecheck((n) => n + 1);
              }}
            >
              重新检查
            </Button>
            <Button variant="secondary" onPress={leave}>
              退出当前账号
            </Button>
          </Card.Footer>
        )}
      </Card>
    </main>
  );
}
