import { queryOptions } from '@tanstack/react-query';
import { listProducts, listSkus } from '../catalogue/products';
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
