import { queryOptions } from '@tanstack/react-query';
import { listReviewQueue } from '../catalogue/receipts';
import { areaKeys } from './keys';

export const receiptsKeys = areaKeys('receipts');

export const listReviewQueueQuery = () =>
  queryOptions({
    queryKey: receiptsKeys.part('reviewQueue'),
    queryFn: ({ signal }) => listReviewQueue({ signal }),
  });
