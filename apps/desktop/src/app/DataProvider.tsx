import { QueryClientProvider } from '@tanstack/react-query';
import { useState } from 'react';
import type { ReactElement, ReactNode } from 'react';
import { createQueryClient } from '@/api/queryClient';

/**
 * The query cache of one signed-in identity: it sits below the identity
 * boundary, so a change of user or organisation starts with an empty cache.
 */
export function DataProvider({ children }: { children: ReactNode }): ReactElement {
  const [client] = useState(createQueryClient);
  return <QueryClientProvider client={client}>{children}</QueryClientProvider>;
}
