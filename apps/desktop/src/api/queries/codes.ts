import { mutationOptions, queryOptions, type QueryClient } from '@tanstack/react-query';
import {
  bindBatch,
  bindCode,
  getBatchStats,
  getCode,
  issueCodeBatch,
  listCodeBatches,
  listCodeScans,
  listCodeSegments,
  listCodes,
  rebindCode,
  updateCodeSegment,
  voidCode,
  type BindingTarget,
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

/** Binding changes the code, its batch's counts and the lists holding it. */
function invalidateBound(client: QueryClient, token?: string): Promise<unknown> {
  return Promise.all([
    token !== undefined
      ? client.invalidateQueries({ queryKey: codesKeys.detail(token) })
      : Promise.resolve(),
    client.invalidateQueries({ queryKey: codesKeys.batches() }),
    client.invalidateQueries({ queryKey: codesKeys.part('batch') }),
    client.invalidateQueries({ queryKey: codesKeys.lists() }),
  ]);
}

export const bindCodeMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: ({
      token,
      target,
      rebind,
    }: {
      token: string;
      target: BindingTarget;
      /** Changes the target of an assigned code. */
      rebind: boolean;
    }) => (rebind ? rebindCode(token, target) : bindCode(token, target)),
    onSuccess: (_code, { token }) => invalidateBound(client, token),
  });

export const bindBatchMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: ({ batchId, target }: { batchId: string; target: BindingTarget }) =>
      bindBatch(batchId, target),
    onSuccess: () => invalidateBound(client),
  });
