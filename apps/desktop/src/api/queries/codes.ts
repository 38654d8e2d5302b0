import { mutationOptions, queryOptions, type QueryClient } from '@tanstack/react-query';
import {
  getBatchStats,
  getCode,
  issueCodeBatch,
  listCodeBatches,
  listCodeScans,
  listCodeSegments,
  listCodes,
  updateCodeSegment,
  voidCode,
  type CodeListFilter,
  type CodeSegmentChange,
  type IssueBatchInput,
} from '../catalogue/codes';
import { areaKeys, type KeyPart } from './keys';

const keys = areaKeys('codes');

export const codesKeys = {
  ...keys,
  segments: (): readonly KeyPart[] => keys.part('segments'),
  batches: (): readonly KeyPart[] => keys.part('batches'),
  batchStats: (batchId: string): readonly KeyPart[] => keys.part('batch', batchId, 'stats'),
  scans: (token: string): readonly KeyPart[] => [...keys.detail(token), 'scans'],
};

export const listCodesQuery = (filter: CodeListFilter) =>
  queryOptions({
    queryKey: codesKeys.list({ ...filter }),
    queryFn: ({ signal }) => listCodes(filter, { signal }),
  });

export const listCodeSegmentsQuery = () =>
  queryOptions({
    queryKey: codesKeys.segments(),
    queryFn: ({ signal }) => listCodeSegments({ signal }),
  });

export const listCodeBatchesQuery = () =>
  queryOptions({
    queryKey: codesKeys.batches(),
    queryFn: ({ signal }) => listCodeBatches({ signal }),
  });

export const getBatchStatsQuery = (batchId: string) =>
  queryOptions({
    queryKey: codesKeys.batchStats(batchId),
    queryFn: ({ signal }) => getBatchStats(batchId, { signal }),
  });

export const getCodeQuery = (token: string) =>
  queryOptions({
    queryKey: codesKeys.detail(token),
    queryFn: ({ signal }) => getCode(token, { signal }),
  });

export const listCodeScansQuery = (token: string) =>
  queryOptions({
    queryKey: codesKeys.scans(token),
    queryFn: ({ signal }) => listCodeScans(token, { signal }),
  });

/** Issuing adds a batch and changes the segments' counts. */
export const issueCodeBatchMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: (input: IssueBatchInput) => issueCodeBatch(input),
    onSuccess: () =>
      Promise.all([
        client.invalidateQueries({ queryKey: codesKeys.batches() }),
        client.invalidateQueries({ queryKey: codesKeys.segments() }),
        client.invalidateQueries({ queryKey: codesKeys.lists() }),
      ]),
  });

export const updateCodeSegmentMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: ({ prefix, change }: { prefix: string; change: CodeSegmentChange }) =>
      updateCodeSegment(prefix, change),
    onSuccess: () => client.invalidateQueries({ queryKey: codesKeys.segments() }),
  });

export const voidCodeMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: ({ token, reason }: { token: string; reason?: string }) => voidCode(token, reason),
    // The answer is the voided code: shown at once, lists reload.
    onSuccess: (code, { token }) => {
      client.setQueryData(getCodeQuery(token).queryKey, code);
      return client.invalidateQueries({ queryKey: codesKeys.lists() });
    },
  });
