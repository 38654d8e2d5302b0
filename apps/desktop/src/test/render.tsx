import { QueryClientProvider, type QueryClient } from '@tanstack/react-query';
import { render, screen, type RenderResult } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { ReactElement, ReactNode } from 'react';
import { createMemoryRouter, type RouteObject } from 'react-router';
import { RouterProvider } from 'react-router/dom';
import { createQueryClient } from '@/api/queryClient';
import { ConfirmProvider } from '@/components/ConfirmProvider';

export interface Rendered extends RenderResult {
  client: QueryClient;
  router: ReturnType<typeof createMemoryRouter>;
}

/** The providers a page finds in the console: a fresh query cache and the confirm dialog. */
export function DataProviders({
  client,
  children,
}: {
  client: QueryClient;
  children: ReactNode;
}): ReactElement {
  return (
    <QueryClientProvider client={client}>
      <ConfirmProvider>{children}</ConfirmProvider>
    </QueryClientProvider>
  );
}

/**
 * Renders a page as the console would: its route (and any others the test
 * navigates to) in a memory router, under a fresh query cache with the
 * console's defaults and the confirm dialog.
 */
export function renderPage(routes: RouteObject[], at: string): Rendered {
  const client = createQueryClient();
  const router = createMemoryRouter(routes, { initialEntries: [at] });
  const result = render(
    <DataProviders client={client}>
      <RouterProvider router={router} />
    </DataProviders>,
  );
  return { ...result, client, router };
}

/** Picks an option of a labelled `Select` the way a user does: open it, click the option. */
export async function chooseOption(label: string | RegExp, option: string): Promise<void> {
  const trigger = screen.getByRole('button', { name: label });
  await userEvent.click(trigger);
  await userEvent.click(await screen.findByRole('option', { name: option }));
}
