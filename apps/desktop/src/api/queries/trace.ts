import { mutationOptions, queryOptions, type QueryClient } from '@tanstack/react-query';
import {
  assignCovertCode,
  getCodeTrace,
  recordTraceNode,
  verifyCovertCode,
  type TraceNodeInput,
} from '../catalogue/trace';
import { areaKeys, type KeyPart } from './keys';

const keys = areaKeys('trace');

export const traceKeys = {
  ...keys,
  /** A code's trace nodes. */
  code: (token: string): readonly KeyPart[] => keys.part('code', token),
};

export const getCodeTraceQuery = (token: string) =>
  queryOptions({
    queryKey: traceKeys.code(token),
    queryFn: ({ signal }) => getCodeTrace(token, { signal }),
  });

export const recordTraceNodeMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: (input: TraceNodeInput) => recordTraceNode(input),
    onSuccess: (_nothing, input) =>
      client.invalidateQueries({ queryKey: traceKeys.code(input.token) }),
  });

/** Issues a covert code; its secret is in the answer only, so nothing is cached. */
export const assignCovertCodeMutation = () =>
  mutationOptions({
    mutationFn: (token: string) => assignCovertCode(token),
  });

export const verifyCovertCodeMutation = () =>
  mutationOptions({
    mutationFn: ({ token, covert }: { token: string; covert: string }) =>
      verifyCovertCode(token, covert),
  });
