import { queryOptions } from '@tanstack/react-query';
import {
  getReceipt,
  listReceipts,
  listReviewQueue,
  type ReceiptListFilter,
} from '../catalogue/receipts';
import { areaKeys } from './keys';

export const receiptsKeys = areaKeys('receipts');

export const listReviewQueueQuery = () =>
  queryOptions({
    queryKey: receiptsKeys.part('reviewQueue'),
    queryFn: ({ signal }) => listReviewQueue({ signal }),
  });

export const listReceiptsQuery = (filter: ReceiptListFilter) =>
  queryOptions({
    queryKey: receiptsKeys.list({ ...filter }),
    queryFn: ({ signal }) => listReceipts(filter, { signal }),
  });

export const getReceiptQuery = (id: string) =>
  queryOptions({
    queryKey: receiptsKeys.detail(id),
    queryFn: ({ signal }) => getReceipt(id, { signal }),
  });
