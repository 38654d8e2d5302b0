import { I18nProvider } from '@heroui/react';
import { Suspense } from 'react';
import type { ReactElement } from 'react';
import { BrowserRouter, useRoutes } from 'react-router';
import { PRODUCT_ID } from '@/api/product';
import { ConfirmProvider } from '@/components/ConfirmProvider';
import { LastingConfirmContext } from '@/components/confirm';
import { AuthProvider } from '@/session/AuthProvider';
import { IdentityBoundary } from '@/session/IdentityBoundary';
import { ProductAccessGate } from '@/session/ProductAccessGate';
import { DataProvider } from './DataProvider';
import { ROUTE_OBJECTS } from './routes';
import { ThemePreferenceProvider } from '@/shell/theme/ThemePreferenceProvider';

/** The route table drawn at the current location (inside any router). */
export function ConsoleRoutes(): ReactElement | null {
  return useRoutes(ROUTE_OBJECTS);
}

function LoadingScreen(): ReactElement {
  return (
    <div className="flex h-screen items-center justify-center text-muted" role="status">
      Loading…
    </div>
  );
}

/** The application: authentication around the router and its route table. */
export function ConsoleApp(): ReactElement {
  return (
    <AuthProvider>
      <BrowserRouter>
        <ConsoleRoutes />
      </BrowserRouter>
    </AuthProvider>
  );
}

/** The whole view tree, outermost first; the lasting confirm host draws nothing until asked. */
export function ConsoleRoot(): ReactElement {
  return (
    <ConfirmProvider context={LastingConfirmContext}>
      <ProductAccessGate productId={PRODUCT_ID}>
        <IdentityBoundary>
          <DataProvider>
            <ThemePreferenceProvider>
              <I18nProvider locale="zh-CN">
                <ConfirmProvider>
                  <Suspense fallback={<LoadingScreen />}>
                    <ConsoleApp />
                  </Suspense>
                </ConfirmProvider>
              </I18nProvider>
            </ThemePreferenceProvider>
          </DataProvider>
        </IdentityBoundary>
      </ProductAccessGate>
    </ConfirmProvider>
  );
}
