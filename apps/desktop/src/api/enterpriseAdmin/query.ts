import { QueryClient, queryOptions, type QueryFunctionContext } from '@tanstack/react-query';
import { FRESH_TIME, NOT_RETRIED, adminKey, areaKey, type AdminArea } from './keys';
import type { AdminApi } from './request';

/**
 * Builds a path whose interpolated values are encoded as one path segment
 * each, so an id holding "/", "?", "#", "&" or "../" cannot change the route.
 */
export function adminPath(strings: TemplateStringsArray, ...values: (string | number)[]): string {
  let out = strings[0] ?? '';
  values.forEach((value, i) => {
    out += encodeURIComponent(String(value)) + (strings[i + 1] ?? '');
  });
  return out;
}

type QueryValue = string | number | boolean | null | undefined;

/** `path` with the set parameters appended through URLSearchParams (null and undefined left out). */
export function withParams(path: string, params: Readonly<Record<string, QueryValue>>): string {
  const search = new URLSearchParams();
  for (const [key, value] of Object.entries(params)) {
    if (value === undefined || value === null) continue;
    search.append(key, String(value));
  }
  const query = search.toString();
  return query === '' ? path : `${path}?${query}`;
}

/** How long an unused answer is kept, so going back to a page within its fresh time costs nothing. */
export const ADMIN_GC_TIME = 5 * 60_000;

/**
 * A cached read of one area: keyed by the enterprise and `params`, fresh
 * for the area's time, and run only with an enterprise id.
 */
export function adminQuery<T>(
  area: AdminArea,
  api: AdminApi,
  params: readonly unknown[],
  read: (api: AdminApi, signal: AbortSignal) => Promise<T>,
  enabled = true,
) {
  return queryOptions({
    queryKey: adminKey(area, api.enterpriseId, ...params),
    queryFn: ({ signal }: QueryFunctionContext) => read(api, signal),
    staleTime: FRESH_TIME[area],
    gcTime: ADMIN_GC_TIME,
    retry: NOT_RETRIED.has(area) ? 0 : 1,
    refetchOnWindowFocus: false,
    enabled: enabled && api.enterpriseId !== null,
  });
}

/** Refetches every query of the given areas (after a successful write). */
export function invalidateAreas(client: QueryClient, ...areas: AdminArea[]): Promise<void> {
  return Promise.all(
    areas.map((area) => client.invalidateQueries({ queryKey: areaKey(area) })),
  ).then(() => undefined);
}

/** A fresh cache with the administration console's defaults, for a host that gives none. */
export function createAdminQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: { staleTime: 5_000, retry: 1, refetchOnWindowFocus: false, gcTime: ADMIN_GC_TIME },
      mutations: { retry: false },
    },
  });
}
