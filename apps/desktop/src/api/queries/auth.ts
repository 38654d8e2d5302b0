import { queryOptions } from '@tanstack/react-query';
import { requestEnforceStatus } from '../auth';
import { areaKeys } from './keys';

export const authKeys = areaKeys('auth');

/** Whether a company must sign in through its provider; any failure reads as not enforced. */
export const enforceStatusQuery = (apiBase: string, company: string) =>
  queryOptions({
    queryKey: authKeys.part('enforceStatus', apiBase, company),
    queryFn: ({ signal }) => requestEnforceStatus(company, signal, { apiBase }),
  });
