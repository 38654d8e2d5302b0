import { queryOptions } from '@tanstack/react-query';
import { listApiKeys, listPublishableKeys, listWebhooks } from '../catalogue/devportal';
import { areaKeys } from './keys';

export const devportalKeys = areaKeys('devportal');

export const listApiKeysQuery = () =>
  queryOptions({
    queryKey: devportalKeys.part('apiKeys'),
    queryFn: ({ signal }) => listApiKeys({ signal }),
  });

export const listWebhooksQuery = () =>
  queryOptions({
    queryKey: devportalKeys.part('webhooks'),
    queryFn: ({ signal }) => listWebhooks({ signal }),
  });

export const listPublishableKeysQuery = () =>
  queryOptions({
    queryKey: devportalKeys.part('publishableKeys'),
    queryFn: ({ signal }) => listPublishableKeys({ signal }),
  });
