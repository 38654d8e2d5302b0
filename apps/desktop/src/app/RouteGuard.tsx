import type { ReactElement, ReactNode } from 'react';
import { useAuth } from '@/session/AuthProvider';

export interface RouteGuardProps {
  children: ReactNode;
  /** Shown when nobody is signed in. */
  fallback: ReactNode;
}

export function RouteGuard({ children, fallback }: RouteGuardProps): ReactElement {
  const { isLoading, isAuthenticated } = useAuth();
  if (isLoading) {
    return (
      <div className="flex h-screen items-center justify-center">
        <div
          role="status"
          aria-label="加载中…"
          className="h-8 w-8 animate-spin rounded-full border-2 border-accent border-t-transparent"
        />
      </div>
    );
  }
  return <>{isAuthenticated ? children : fallback}</>;
}
