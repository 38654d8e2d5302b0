import { QueryClient } from '@tanstack/react-query';

/**
 * The console's query defaults: a failed request is shown, never retried
 * behind the user's back; nothing refetches because the window regained
 * focus or the network came back; and a page reloads from the backend on
 * every visit (no fresh time, and an unused answer is dropped at once).
 * An area that may cache (enterprise administration) sets its own
 * `staleTime` and `gcTime` in its query options.
 */
export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: {
        retry: false,
        refetchOnWindowFocus: false,
        refetchOnReconnect: false,
        staleTime: 0,
        gcTime: 0,
      },
      mutations: { retry: false },
    },
  });
}
