import { act, call, callRaw, path, type CallOptions } from './request';

export interface ProductSku {
  id: string;
  skuCode: string;
  skuName?: string;
  [field: string]: unknown;
}

export interface Product {
  id: string;
  title: string;
  productCode?: string;
  status?: string;
  [field: string]: unknown;
}

export interface ProductDetail extends Product {
  skus: ProductSku[];
}

export interface SkuListing {
  id: string;
  skuCode: string;
  skuName?: string;
  productName?: string;
  [field: string]: unknown;
}

export interface NewSku {
  skuCode: string;
  skuName: string;
}

const PRODUCT_PAGE_SIZE = 200;
const SKU_CODE_TITLE_LENGTH = 40;
const SKU_CODE_SUFFIX_LENGTH = 5;
const BASE36 = '0123456789abcdefghijklmnopqrstuvwxyz';

/** The company's products (the first 200); an answer without a list counts as none. */
export async function listProducts(options?: CallOptions): Promise<Product[]> {
  const answer = await call<{ data?: Product[] } | null>('GET', '/products', {
    query: { pageSize: PRODUCT_PAGE_SIZE },
    options,
  });
  return Array.isArray(answer?.data) ? answer.data : [];
}

export function getProduct(productId: string, options?: CallOptions): Promise<ProductDetail> {
  return call('GET', path`/products/${productId}`, { options });
}

export function listSkus(options?: CallOptions): Promise<SkuListing[]> {
  return call('GET', '/products/skus', { options });
}

export function createProduct(title: string, options?: CallOptions): Promise<Product> {
  return call('POST', '/products', { body: { title }, options });
}

export function addSku(productId: string, sku: NewSku, options?: CallOptions): Promise<ProductSku> {
  const { skuCode, skuName } = sku;
  return call('POST', path`/products/${productId}/variants/default/skus`, {
    body: { skuCode, skuName },
    options,
  });
}

export function renameProduct(
  productId: string,
  title: string,
  options?: CallOptions,
): Promise<void> {
  return act('PATCH', path`/products/${productId}`, { body: { title }, options });
}

/** Deletes a product; only the status of the answer is read. */
export async function deleteProduct(productId: string, options?: CallOptions): Promise<void> {
  await callRaw('DELETE', path`/products/${productId}`, { options });
}

/**
 * The SKU code given to a product's first SKU: the first 40 characters of the
 * title, "-" and five random base-36 characters.
 */
export function skuCodeFor(title: string, random: () => number = Math.random): string {
  const head = Array.from(title).slice(0, SKU_CODE_TITLE_LENGTH).join('');
  let suffix = '';
  for (let i = 0; i < SKU_CODE_SUFFIX_LENGTH; i++) {
    suffix += BASE36[Math.floor(random() * BASE36.length) % BASE36.length] ?? '0';
  }
  return `${head}-${suffix}`;
}

/**
 * The SKU step of `createProductWithSku` failed after the product was made:
 * the library then holds a product without a SKU, which the message says.
 */
export class SkuStepError extends Error {
  constructor(
    readonly productId: string,
    title: string,
    cause: unknown,
  ) {
    const inner = cause instanceof Error ? cause.message : String(cause);
    super(`商品「${title}」已建,但它的 SKU 未能创建:${inner}`, { cause });
    this.name = 'SkuStepError';
  }
}

/**
 * Creates a product titled `title` with its one SKU named after it; answers
 * the SKU. A failure of the second step rejects with a `SkuStepError`.
 */
export async function createProductWithSku(
  title: string,
  options?: CallOptions,
): Promise<ProductSku> {
  const product = await createProduct(title, options);
  try {
    return await addSku(product.id, { skuCode: skuCodeFor(title), skuName: title }, options);
  } catch (e) {
    throw new SkuStepError(product.id, title, e);
  }
}
