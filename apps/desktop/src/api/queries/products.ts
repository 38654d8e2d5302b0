import { mutationOptions, queryOptions, type QueryClient } from '@tanstack/react-query';
import {
  createProductWithSku,
  deleteProduct,
  getProduct,
  listProducts,
  listSkus,
  renameProduct,
} from '../catalogue/products';
import { areaKeys } from './keys';

export const productsKeys = areaKeys('products');

export const listProductsQuery = () =>
  queryOptions({
    queryKey: productsKeys.list(),
    queryFn: ({ signal }) => listProducts({ signal }),
  });

export const listSkusQuery = () =>
  queryOptions({
    queryKey: productsKeys.part('skus'),
    queryFn: ({ signal }) => listSkus({ signal }),
  });

export const getProductQuery = (productId: string) =>
  queryOptions({
    queryKey: productsKeys.detail(productId),
    queryFn: ({ signal }) => getProduct(productId, { signal }),
  });

/** Any change of the library reaches the product lists, details and SKU lists. */
const invalidateAll = (client: QueryClient): Promise<void> =>
  client.invalidateQueries({ queryKey: productsKeys.all });

/**
 * Creates a product and its one SKU. When the SKU fails the product stays
 * (the library has no undo); the error then says so, with the product's id.
 */
export const createProductWithSkuMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: (title: string) => createProductWithSku(title),
    onSettled: () => invalidateAll(client),
  });

export const renameProductMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: ({ productId, title }: { productId: string; title: string }) =>
      renameProduct(productId, title),
    onSuccess: () => invalidateAll(client),
  });

export const deleteProductMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: (productId: string) => deleteProduct(productId),
    onSuccess: () => invalidateAll(client),
  });
