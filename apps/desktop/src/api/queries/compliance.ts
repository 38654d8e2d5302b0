import { mutationOptions, queryOptions, type QueryClient } from '@tanstack/react-query';
import {
  liftSuppression,
  listAllowedDomains,
  listSuppressions,
  optOut,
  type OptOutInput,
} from '../catalogue/compliance';
import { areaKeys } from './keys';

export const complianceKeys = areaKeys('compliance');

export const listSuppressionsQuery = () =>
  queryOptions({
    queryKey: complianceKeys.part('suppressions'),
    queryFn: ({ signal }) => listSuppressions({ signal }),
  });

export const listAllowedDomainsQuery = () =>
  queryOptions({
    queryKey: complianceKeys.part('allowedDomains'),
    queryFn: ({ signal }) => listAllowedDomains({ signal }),
  });

export const optOutMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: (input: OptOutInput) => optOut(input),
    onSuccess: () => client.invalidateQueries({ queryKey: listSuppressionsQuery().queryKey }),
  });

export const liftSuppressionMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: ({ id, reason }: { id: string; reason?: string }) => liftSuppression(id, reason),
    onSuccess: () => client.invalidateQueries({ queryKey: listSuppressionsQuery().queryKey }),
  });
