import { queryOptions } from '@tanstack/react-query';
import { listAllowedDomains, listSuppressions } from '../catalogue/compliance';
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
