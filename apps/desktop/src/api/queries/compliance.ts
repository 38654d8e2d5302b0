import { mutationOptions, queryOptions, type QueryClient } from '@tanstack/react-query';
import {
  allowRedirectDomain,
  liftSuppression,
  listAllowedDomains,
  listSuppressions,
  optOut,
  removeAllowedDomain,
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

export const allowRedirectDomainMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: (domain: string) => allowRedirectDomain(domain),
    onSuccess: () => client.invalidateQueries({ queryKey: listAllowedDomainsQuery().queryKey }),
  });

export const removeAllowedDomainMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: (domain: string) => removeAllowedDomain(domain),
    onSuccess: () => client.invalidateQueries({ queryKey: listAllowedDomainsQuery().queryKey }),
  });
