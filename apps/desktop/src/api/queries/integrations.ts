import { queryOptions } from '@tanstack/react-query';
import { listDomains, listIntegrations, listPlatformCredentials } from '../catalogue/integrations';
import { areaKeys } from './keys';

export const integrationsKeys = areaKeys('integrations');

export const listDomainsQuery = () =>
  queryOptions({
    queryKey: integrationsKeys.part('domains'),
    queryFn: ({ signal }) => listDomains({ signal }),
  });

export const listIntegrationsQuery = () =>
  queryOptions({
    queryKey: integrationsKeys.part('integrations'),
    queryFn: ({ signal }) => listIntegrations({ signal }),
  });

export const listPlatformCredentialsQuery = () =>
  queryOptions({
    queryKey: integrationsKeys.part('platformCredentials'),
    queryFn: ({ signal }) => listPlatformCredentials({ signal }),
  });
