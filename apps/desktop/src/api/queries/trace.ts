import { mutationOptions, queryOptions, type QueryClient } from '@tanstack/react-query';
import {
  assignCovertCode,
  bulkSerializeItems,
  createContainer,
  getCodeTrace,
  getPackageAncestors,
  getPackageChildren,
  getSkuTrace,
  linkPackages,
  listSerializedItems,
  recordTraceNode,
  unlinkPackage,
  verifyCovertCode,
  type BulkSerializeInput,
  type LinkPackagesInput,
  type PackageLevel,
  type TraceNodeInput,
} from '../catalogue/trace';
import { codesKeys } from './codes';
import { areaKeys, type KeyPart } from './keys';

const keys = areaKeys('trace');

export const traceKeys = {
  ...keys,
  /** A code's trace nodes. */
  code: (token: string): readonly KeyPart[] => keys.part('code', token),
  items: (skuId: string): readonly KeyPart[] => keys.part('items', skuId),
  packages: (): readonly KeyPart[] => keys.part('packages'),
  ancestors: (token: string): readonly KeyPart[] => keys.part('packages', token, 'ancestors'),
  children: (token: string): readonly KeyPart[] => keys.part('packages', token, 'children'),
  /** A SKU's static trace record. */
  sku: (skuId: string): readonly KeyPart[] => keys.part('sku', skuId),
};

export const getCodeTraceQuery = (token: string) =>
  queryOptions({
    queryKey: traceKeys.code(token),
    queryFn: ({ signal }) => getCodeTrace(token, { signal }),
  });

export const getSkuTraceQuery = (skuId: string) =>
  queryOptions({
    queryKey: traceKeys.sku(skuId),
    queryFn: ({ signal }) => getSkuTrace(skuId, { signal }),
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

export const listSerializedItemsQuery = (skuId: string) =>
  queryOptions({
    queryKey: traceKeys.items(skuId),
    queryFn: ({ signal }) => listSerializedItems(skuId, { signal }),
  });

export const getPackageAncestorsQuery = (token: string) =>
  queryOptions({
    queryKey: traceKeys.ancestors(token),
    queryFn: ({ signal }) => getPackageAncestors(token, { signal }),
  });

export const getPackageChildrenQuery = (token: string) =>
  queryOptions({
    queryKey: traceKeys.children(token),
    queryFn: ({ signal }) => getPackageChildren(token, { signal }),
  });

/** A real import binds codes and adds items; a check changes nothing. */
export const bulkSerializeItemsMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: (input: BulkSerializeInput) => bulkSerializeItems(input),
    onSuccess: (_result, input) =>
      input.dryRun === true
        ? Promise.resolve()
        : Promise.all([
            client.invalidateQueries({ queryKey: traceKeys.items(input.skuId) }),
            client.invalidateQueries({ queryKey: codesKeys.all }),
          ]),
  });

export const createContainerMutation = () =>
  mutationOptions({ mutationFn: (level: PackageLevel) => createContainer(level) });

export const linkPackagesMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: (input: LinkPackagesInput) => linkPackages(input),
    onSuccess: () => client.invalidateQueries({ queryKey: traceKeys.packages() }),
  });

export const unlinkPackageMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: ({ parentToken, childToken }: { parentToken: string; childToken: string }) =>
      unlinkPackage(parentToken, childToken),
    onSuccess: () => client.invalidateQueries({ queryKey: traceKeys.packages() }),
  });
