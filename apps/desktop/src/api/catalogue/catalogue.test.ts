import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resolveApiBase } from '../client';
import * as codes from './codes';
import * as trace from './trace';
import * as products from './products';
import * as reports from './reports';
import * as profiles from './profiles';
import * as receipts from './receipts';
import * as compliance from './compliance';
import * as integrations from './integrations';
import * as loyalty from './loyalty';
import * as campaigns from './campaigns';
import * as experiences from './experiences';
import * as routing from './routing';
import * as devportal from './devportal';
import * as inspection from './inspection';
import * as agent from './agent';
import * as monetization from './monetization';

// Every area's operations under one name, as the tests address them.
const c = {
  ...codes,
  ...trace,
  ...products,
  ...reports,
  ...profiles,
  ...receipts,
  ...compliance,
  ...integrations,
  ...loyalty,
  ...campaigns,
  ...experiences,
  ...routing,
  ...devportal,
  ...inspection,
  ...agent,
  ...monetization,
};

interface Sent {
  method: string;
  /** The URL exactly as handed to fetch. */
  url: string;
  body: string | undefined;
  headers: Headers;
  init: RequestInit;
}

type Answer = (sent: Sent) => Response;

const json = (value: unknown, status = 200): Response =>
  new Response(JSON.stringify(value), { status, headers: { 'content-type': 'application/json' } });

/** Stands in for the network: records every request and answers it with `answer`. */
function recordingFetch(answer: Answer = () => json({})): Sent[] {
  const sent: Sent[] = [];
  vi.stubGlobal('fetch', (input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = input instanceof Request ? input.url : String(input);
    const body = typeof init.body === 'string' ? init.body : undefined;
    const record: Sent = {
      method: init.method ?? 'GET',
      url,
      body,
      headers: new Headers(init.headers),
      init,
    };
    sent.push(record);
    return Promise.resolve(answer(record));
  });
  return sent;
}

const base = resolveApiBase();

/** Path below the API base and query of a request, as the backend sees them. */
function route(sent: Sent): { path: string; query: string } {
  expect(sent.url.startsWith(`${base}/`)).toBe(true);
  const rest = sent.url.slice(base.length);
  const mark = rest.indexOf('?');
  return mark < 0
    ? { path: rest, query: '' }
    : { path: rest.slice(0, mark), query: rest.slice(mark + 1) };
}

function only(sent: Sent[]): Sent {
  expect(sent).toHaveLength(1);
  return sent[0] as Sent;
}

beforeEach(() => {
  vi.spyOn(crypto, 'randomUUID').mockReturnValue('00000000-0000-4000-8000-000000000001');
});

afterEach(() => {
  vi.unstubAllGlobals();
});

interface Row {
  /** The catalogue function the row exercises. */
  op: keyof typeof c;
  /** What sets this row apart when one function has several. */
  note?: string;
  run: () => Promise<unknown>;
  method: string;
  path: string;
  /** The exact query text; none when left out. */
  query?: string;
  /** The JSON body; none when left out. */
  body?: unknown;
  /** What the backend answers (JSON); an empty object when left out. */
  answer?: unknown;
}

const target = { resolutionType: 'sku', ref: 'sku-1', url: '' } as const;
const tree = { nodes: [{ id: 'n_1', type: 'Text', props: { text: 'hi' } }] };
const outcome = { kind: 'allow' };
const ruleSet: routing.RuleSetInput = {
  name: 'r',
  purpose: 'access_gate',
  rules: [{ id: 'r_1', match: 'all', conditions: [{ dim: 'ip', op: 'exists' }], outcome }],
  default: outcome,
};
const policy = { enabled: true, template: 'strict', strategies: {} };
const gateContext = {
  ip: '1.2.3.4',
  geo: { country: 'US', timezone: 'America/Los_Angeles' },
  userTimezone: 'America/Los_Angeles',
  visitCount: 1,
  order: { id: '' },
};

const rows: Row[] = [
  // codes
  {
    op: 'issueCodeBatch',
    note: 'a blank batch leaves every optional field out and draws its own key',
    run: () => c.issueCodeBatch({ segmentPrefix: 'A1', count: 100 }),
    method: 'POST',
    path: '/quilora/codes/batch',
    body: {
      segmentPrefix: 'A1',
      count: 100,
      idempotencyKey: '00000000-0000-4000-8000-000000000001',
    },
  },
  {
    op: 'issueCodeBatch',
    note: 'a bound batch',
    run: () =>
      c.issueCodeBatch({
        segmentPrefix: 'B2',
        count: 5,
        idempotencyKey: 'key-1',
        label: 'L',
        note: 'N',
        segmentName: 'S',
        resolutionType: 'sku',
        ref: 'sku-9',
      }),
    method: 'POST',
    path: '/quilora/codes/batch',
    body: {
      segmentPrefix: 'B2',
      count: 5,
      idempotencyKey: 'key-1',
      label: 'L',
      note: 'N',
      segmentName: 'S',
      resolutionType: 'sku',
      ref: 'sku-9',
    },
  },
  {
    op: 'listCodeBatches',
    run: () => c.listCodeBatches(),
    method: 'GET',
    path: '/quilora/codes/batches',
  },
  {
    op: 'listCodeSegments',
    run: () => c.listCodeSegments(),
    method: 'GET',
    path: '/quilora/codes/segments',
  },
  {
    op: 'updateCodeSegment',
    note: 'edit',
    run: () => c.updateCodeSegment('A1', { name: 'n', note: '' }),
    method: 'PUT',
    path: '/quilora/codes/segments/A1',
    body: { name: 'n', note: '' },
  },
  {
    op: 'updateCodeSegment',
    note: 'archive',
    run: () => c.updateCodeSegment('A1', { status: 'archived' }),
    method: 'PUT',
    path: '/quilora/codes/segments/A1',
    body: { status: 'archived' },
  },
  {
    op: 'listCodes',
    note: 'no filter sends no question mark',
    run: () => c.listCodes(),
    method: 'GET',
    path: '/quilora/codes',
  },
  {
    op: 'listCodes',
    note: 'a limit of 0 is still sent',
    run: () =>
      c.listCodes({ status: 'active', segment: 'A1', batchId: 'b1', limit: 0, offset: 20 }),
    method: 'GET',
    path: '/quilora/codes',
    query: 'status=active&segment=A1&batchId=b1&limit=0&offset=20',
  },
  {
    op: 'getBatchStats',
    run: () => c.getBatchStats('b1'),
    method: 'GET',
    path: '/quilora/codes/batch/b1/stats',
  },
  {
    op: 'listCodeScans',
    run: () => c.listCodeScans('T1'),
    method: 'GET',
    path: '/quilora/codes/T1/scans',
  },
  { op: 'getCode', run: () => c.getCode('T1'), method: 'GET', path: '/quilora/codes/T1' },
  {
    op: 'voidCode',
    note: 'with a reason',
    run: () => c.voidCode('T1', '破损'),
    method: 'POST',
    path: '/quilora/codes/T1/void',
    body: { reason: '破损' },
  },
  {
    op: 'voidCode',
    note: 'a blank reason sends an empty object',
    run: () => c.voidCode('T1', '  '),
    method: 'POST',
    path: '/quilora/codes/T1/void',
    body: {},
  },
  {
    op: 'bindCode',
    run: () => c.bindCode('T1', target),
    method: 'POST',
    path: '/quilora/codes/T1/bind',
    body: target,
  },
  {
    op: 'rebindCode',
    run: () => c.rebindCode('T1', { resolutionType: 'url', ref: '', url: 'https://x.example/' }),
    method: 'POST',
    path: '/quilora/codes/T1/rebind',
    body: { resolutionType: 'url', ref: '', url: 'https://x.example/' },
  },
  {
    op: 'bindBatch',
    run: () => c.bindBatch('b1', target),
    method: 'POST',
    path: '/quilora/codes/batch/b1/bind',
    body: target,
    answer: { bound: 3 },
  },
  {
    op: 'exportBatchCsv',
    run: () => c.exportBatchCsv('b1'),
    method: 'GET',
    path: '/quilora/codes/batch/b1/export',
    answer: { csv: 'token\n' },
  },
  {
    op: 'exportBatchQr',
    note: 'without a domain, no query',
    run: () => c.exportBatchQr('b1'),
    method: 'GET',
    path: '/quilora/codes/batch/b1/export-qr',
  },
  {
    op: 'exportBatchQr',
    note: 'the domain is encoded',
    run: () => c.exportBatchQr('b1', 'scan.example.com/a b'),
    method: 'GET',
    path: '/quilora/codes/batch/b1/export-qr',
    query: 'domain=scan.example.com%2Fa%20b',
  },
  // covert codes, trace, serialization, packaging
  {
    op: 'assignCovertCode',
    run: () => c.assignCovertCode('T1'),
    method: 'POST',
    path: '/quilora/covert/assign',
    body: { token: 'T1' },
  },
  {
    op: 'verifyCovertCode',
    run: () => c.verifyCovertCode('T1', '1234'),
    method: 'POST',
    path: '/quilora/covert/verify',
    body: { token: 'T1', covert: '1234' },
  },
  {
    op: 'getCodeTrace',
    run: () => c.getCodeTrace('T1'),
    method: 'GET',
    path: '/quilora/trace/tokens/T1',
  },
  {
    op: 'recordTraceNode',
    note: 'without data',
    run: () => c.recordTraceNode({ token: 'T1', stage: 'qc' }),
    method: 'POST',
    path: '/quilora/trace/nodes',
    body: { token: 'T1', stage: 'qc' },
  },
  {
    op: 'recordTraceNode',
    note: 'with a note',
    run: () => c.recordTraceNode({ token: 'T1', stage: 'retail', data: { note: 'n' } }),
    method: 'POST',
    path: '/quilora/trace/nodes',
    body: { token: 'T1', stage: 'retail', data: { note: 'n' } },
  },
  {
    op: 'getSkuTrace',
    run: () => c.getSkuTrace('sku-1'),
    method: 'GET',
    path: '/quilora/trace/skus/sku-1',
  },
  {
    op: 'bulkSerializeItems',
    note: 'an import unless a check is asked for',
    run: () => c.bulkSerializeItems({ skuId: 's', rows: [{ token: 'T1', serial: 'S1' }] }),
    method: 'POST',
    path: '/quilora/serialization/items/bulk',
    body: { skuId: 's', rows: [{ token: 'T1', serial: 'S1' }], dryRun: false },
  },
  {
    op: 'listSerializedItems',
    run: () => c.listSerializedItems('sku 1'),
    method: 'GET',
    path: '/quilora/serialization/items',
    query: 'skuId=sku%201',
  },
  {
    op: 'unlinkPackage',
    run: () => c.unlinkPackage('P1', 'C1'),
    method: 'POST',
    path: '/quilora/packages/unlink',
    body: { parentToken: 'P1', childToken: 'C1' },
  },
  {
    op: 'linkPackages',
    run: () => c.linkPackages({ parentToken: 'P1', childTokens: ['C1', 'C2'], level: 'box' }),
    method: 'POST',
    path: '/quilora/packages/link-batch',
    body: { parentToken: 'P1', childTokens: ['C1', 'C2'], level: 'box' },
  },
  {
    op: 'createContainer',
    run: () => c.createContainer('pallet'),
    method: 'POST',
    path: '/quilora/packages/container',
    body: { level: 'pallet' },
  },
  {
    op: 'getPackageAncestors',
    run: () => c.getPackageAncestors('C1'),
    method: 'GET',
    path: '/quilora/packages/C1/ancestors',
  },
  {
    op: 'getPackageChildren',
    run: () => c.getPackageChildren('P1'),
    method: 'GET',
    path: '/quilora/packages/P1/children',
  },
  // company product library
  {
    op: 'listProducts',
    run: () => c.listProducts(),
    method: 'GET',
    path: '/products',
    query: 'pageSize=200',
  },
  { op: 'getProduct', run: () => c.getProduct('p1'), method: 'GET', path: '/products/p1' },
  { op: 'listSkus', run: () => c.listSkus(), method: 'GET', path: '/products/skus' },
  {
    op: 'createProduct',
    run: () => c.createProduct('茶'),
    method: 'POST',
    path: '/products',
    body: { title: '茶' },
  },
  {
    op: 'addSku',
    run: () => c.addSku('p1', { skuCode: 'c-1', skuName: 'n' }),
    method: 'POST',
    path: '/products/p1/variants/default/skus',
    body: { skuCode: 'c-1', skuName: 'n' },
  },
  {
    op: 'renameProduct',
    run: () => c.renameProduct('p1', 't'),
    method: 'PATCH',
    path: '/products/p1',
    body: { title: 't' },
  },
  {
    op: 'deleteProduct',
    run: () => c.deleteProduct('p1'),
    method: 'DELETE',
    path: '/products/p1',
  },
  // reports
  {
    op: 'getReportOverview',
    note: 'all time',
    run: () => c.getReportOverview(),
    method: 'GET',
    path: '/quilora/reports/overview',
  },
  {
    op: 'getReportOverview',
    note: 'a period',
    run: () => c.getReportOverview({ from: '2026-01-01', to: '2026-02-01' }),
    method: 'GET',
    path: '/quilora/reports/overview',
    query: 'from=2026-01-01&to=2026-02-01',
  },
  {
    op: 'getReportTrend',
    run: () => c.getReportTrend({ metric: 'scans', from: '2026-01-01', to: '2026-02-01' }),
    method: 'GET',
    path: '/quilora/reports/trend',
    query: 'metric=scans&from=2026-01-01&to=2026-02-01',
  },
  {
    op: 'getMatchRate',
    run: () => c.getMatchRate({ from: '2026-01-01' }),
    method: 'GET',
    path: '/quilora/reports/match-rate',
    query: 'from=2026-01-01',
  },
  { op: 'getLivePulse', run: () => c.getLivePulse(), method: 'GET', path: '/quilora/reports/live' },
  {
    op: 'getInsights',
    run: () => c.getInsights(),
    method: 'GET',
    path: '/quilora/reports/insights',
  },
  {
    op: 'getGeoReport',
    run: () => c.getGeoReport({ level: 'region', country: 'US' }),
    method: 'GET',
    path: '/quilora/reports/geo',
    query: 'level=region&country=US',
  },
  {
    op: 'exportReportCsv',
    run: () => c.exportReportCsv({ kind: 'trend', metric: 'scans', from: 'a', to: 'b' }),
    method: 'GET',
    path: '/quilora/reports/export',
    query: 'kind=trend&metric=scans&from=a&to=b',
  },
  // profiles, segments and tags
  { op: 'listProfiles', run: () => c.listProfiles(), method: 'GET', path: '/quilora/profiles' },
  {
    op: 'getProfile',
    run: () => c.getProfile('pr1'),
    method: 'GET',
    path: '/quilora/profiles/pr1',
  },
  {
    op: 'getProfileIntent',
    run: () => c.getProfileIntent('pr1'),
    method: 'GET',
    path: '/quilora/profiles/pr1/intent',
  },
  {
    op: 'recordProfileIntent',
    run: () => c.recordProfileIntent('pr1', { kind: 'wishlist', value: 'sku-1' }),
    method: 'POST',
    path: '/quilora/profiles/pr1/intent',
    body: { kind: 'wishlist', value: 'sku-1' },
  },
  {
    op: 'verifyProfileQuality',
    note: 'no region, an empty object',
    run: () => c.verifyProfileQuality('pr1'),
    method: 'POST',
    path: '/quilora/profiles/pr1/verify-quality',
    body: {},
  },
  {
    op: 'getProfileMerges',
    run: () => c.getProfileMerges('pr1'),
    method: 'GET',
    path: '/quilora/profiles/pr1/merges',
  },
  {
    op: 'unmergeProfile',
    run: () => c.unmergeProfile('pr2'),
    method: 'POST',
    path: '/quilora/profiles/pr2/unmerge',
  },
  { op: 'listSegments', run: () => c.listSegments(), method: 'GET', path: '/quilora/segments' },
  {
    op: 'createSegment',
    note: 'without rules',
    run: () => c.createSegment({ name: 'vip' }),
    method: 'POST',
    path: '/quilora/segments',
    body: { name: 'vip' },
  },
  {
    op: 'updateSegment',
    run: () => c.updateSegment('sg1', { name: 'vip', rules: { tags: { any: ['vip'] } } }),
    method: 'PUT',
    path: '/quilora/segments/sg1',
    body: { name: 'vip', rules: { tags: { any: ['vip'] } } },
  },
  {
    op: 'deleteSegment',
    run: () => c.deleteSegment('sg1'),
    method: 'DELETE',
    path: '/quilora/segments/sg1',
  },
  {
    op: 'materializeSegment',
    run: () => c.materializeSegment('sg1'),
    method: 'POST',
    path: '/quilora/segments/sg1/materialize',
    answer: { count: 7 },
  },
  {
    op: 'previewSegment',
    run: () => c.previewSegment({ tags: { any: ['R5'] } }),
    method: 'POST',
    path: '/quilora/segments/preview',
    body: { rules: { tags: { any: ['R5'] } } },
    answer: { count: 3 },
  },
  {
    op: 'refreshRfmSegment',
    run: () => c.refreshRfmSegment('pr1'),
    method: 'POST',
    path: '/quilora/segments/rfm/pr1/refresh',
  },
  {
    op: 'listProfileTags',
    run: () => c.listProfileTags('pr1'),
    method: 'GET',
    path: '/quilora/segments/tags/pr1',
  },
  {
    op: 'addProfileTag',
    run: () => c.addProfileTag('pr1', 'R5'),
    method: 'POST',
    path: '/quilora/segments/tags/add',
    body: { profileId: 'pr1', tag: 'R5', source: 'manual' },
  },
  {
    op: 'removeProfileTag',
    run: () => c.removeProfileTag('pr1', 'R5'),
    method: 'DELETE',
    path: '/quilora/segments/tags/pr1/R5',
  },
  // receipts
  {
    op: 'listReviewQueue',
    run: () => c.listReviewQueue(),
    method: 'GET',
    path: '/quilora/receipts/review/queue',
  },
  {
    op: 'listReceipts',
    run: () => c.listReceipts({ limit: 9, offset: 0 }),
    method: 'GET',
    path: '/quilora/receipts',
    query: 'limit=9&offset=0',
  },
  {
    op: 'reviewReceipt',
    note: 'approve',
    run: () => c.reviewReceipt('rc1', { decision: 'approve' }),
    method: 'POST',
    path: '/quilora/receipts/rc1/review',
    body: { decision: 'approve' },
  },
  {
    op: 'reviewReceipt',
    note: 'reject with a reason',
    run: () => c.reviewReceipt('rc1', { decision: 'reject', reason: '模糊' }),
    method: 'POST',
    path: '/quilora/receipts/rc1/review',
    body: { decision: 'reject', reason: '模糊' },
  },
  {
    op: 'getReceipt',
    run: () => c.getReceipt('rc1'),
    method: 'GET',
    path: '/quilora/receipts/rc1',
  },
  // compliance
  {
    op: 'listSuppressions',
    run: () => c.listSuppressions(),
    method: 'GET',
    path: '/quilora/suppression',
  },
  {
    op: 'optOut',
    run: () => c.optOut({ email: 'a@example.com' }),
    method: 'POST',
    path: '/quilora/suppression/opt-out',
    body: { email: 'a@example.com' },
    answer: { suppressed: 1 },
  },
  {
    op: 'optOut',
    note: 'identifiers trimmed, blank ones left out',
    run: () => c.optOut({ email: ' ', phone: ' 13800000000 ', reason: ' 不再联系 ' }),
    method: 'POST',
    path: '/quilora/suppression/opt-out',
    body: { phone: '13800000000', reason: '不再联系' },
  },
  {
    op: 'liftSuppression',
    run: () => c.liftSuppression('su1'),
    method: 'DELETE',
    path: '/quilora/suppression/su1',
  },
  {
    op: 'liftSuppression',
    note: 'the reason for the compliance trail, trimmed',
    run: () => c.liftSuppression('su1', ' 客户重新同意 '),
    method: 'DELETE',
    path: '/quilora/suppression/su1',
    query: `reason=${encodeURIComponent('客户重新同意')}`,
  },
  {
    op: 'liftSuppression',
    note: 'a blank reason is left out',
    run: () => c.liftSuppression('su1', '  '),
    method: 'DELETE',
    path: '/quilora/suppression/su1',
  },
  {
    op: 'listAllowedDomains',
    run: () => c.listAllowedDomains(),
    method: 'GET',
    path: '/quilora/allowlist',
  },
  {
    op: 'allowRedirectDomain',
    note: 'trimmed and lower case',
    run: () => c.allowRedirectDomain(' Shop.Example.COM '),
    method: 'POST',
    path: '/quilora/allowlist',
    body: { domain: 'shop.example.com' },
  },
  {
    op: 'removeAllowedDomain',
    run: () => c.removeAllowedDomain('shop.example.com'),
    method: 'DELETE',
    path: '/quilora/allowlist/shop.example.com',
  },
  // custom domains, integrations, credentials
  { op: 'listDomains', run: () => c.listDomains(), method: 'GET', path: '/quilora/domains' },
  {
    op: 'addDomain',
    run: () => c.addDomain('go.example.com'),
    method: 'POST',
    path: '/quilora/domains',
    body: { hostname: 'go.example.com' },
  },
  {
    op: 'verifyDomain',
    run: () => c.verifyDomain('d1'),
    method: 'POST',
    path: '/quilora/domains/d1/verify',
  },
  {
    op: 'refreshDomainTls',
    run: () => c.refreshDomainTls('d1'),
    method: 'POST',
    path: '/quilora/domains/d1/refresh',
  },
  {
    op: 'deleteDomain',
    run: () => c.deleteDomain('d1'),
    method: 'DELETE',
    path: '/quilora/domains/d1',
  },
  {
    op: 'listIntegrations',
    run: () => c.listIntegrations(),
    method: 'GET',
    path: '/quilora/integrations',
  },
  {
    op: 'startAppInstall',
    run: () => c.startAppInstall('shopify', 'a.myshopify.com'),
    method: 'GET',
    path: '/quilora/apps/shopify/install',
    query: 'shop=a.myshopify.com',
    answer: { url: 'https://a.myshopify.com/admin/oauth' },
  },
  {
    op: 'addIntegration',
    run: () => c.addIntegration({ platform: 'shopify', shopDomain: 'a.myshopify.com' }),
    method: 'POST',
    path: '/quilora/integrations',
    body: { platform: 'shopify', shopDomain: 'a.myshopify.com' },
  },
  {
    op: 'setIntegrationStatus',
    run: () => c.setIntegrationStatus('i1', 'disconnected'),
    method: 'PUT',
    path: '/quilora/integrations/i1/status',
    body: { status: 'disconnected' },
  },
  {
    op: 'deleteIntegration',
    run: () => c.deleteIntegration('i1'),
    method: 'DELETE',
    path: '/quilora/integrations/i1',
  },
  {
    op: 'listPlatformCredentials',
    run: () => c.listPlatformCredentials(),
    method: 'GET',
    path: '/quilora/credentials',
  },
  {
    op: 'saveCredentials',
    run: () => c.saveCredentials('shopify', { apiKey: 'k', apiSecret: 's' }),
    method: 'PUT',
    path: '/quilora/credentials/shopify',
    body: { fields: { apiKey: 'k', apiSecret: 's' } },
  },
  {
    op: 'testCredentials',
    run: () => c.testCredentials('shopify'),
    method: 'POST',
    path: '/quilora/credentials/shopify/test',
  },
  {
    op: 'deleteCredentials',
    run: () => c.deleteCredentials('shopify'),
    method: 'DELETE',
    path: '/quilora/credentials/shopify',
  },
  {
    op: 'importCredentialsFromEnv',
    run: () => c.importCredentialsFromEnv(),
    method: 'POST',
    path: '/quilora/credentials/import-env',
    body: {},
    answer: { imported: ['shopify'] },
  },
  // promoters, loyalty, gift cards, repurchase codes
  {
    op: 'listPromoters',
    run: () => c.listPromoters(),
    method: 'GET',
    path: '/quilora/promoters',
  },
  {
    op: 'addPromoter',
    run: () => c.addPromoter('小王'),
    method: 'POST',
    path: '/quilora/promoters',
    body: { name: '小王' },
  },
  {
    op: 'issuePromoterCode',
    run: () => c.issuePromoterCode('pm1'),
    method: 'POST',
    path: '/quilora/promoters/pm1/codes',
    answer: { code: 'PM-1' },
  },
  {
    op: 'getPromoterSummary',
    run: () => c.getPromoterSummary('pm1'),
    method: 'GET',
    path: '/quilora/promoters/pm1/summary',
  },
  {
    op: 'listCommissions',
    run: () => c.listCommissions(),
    method: 'GET',
    path: '/quilora/promoters/commissions/list',
  },
  {
    op: 'setCommissionStatus',
    run: () => c.setCommissionStatus('cm1', 'paid'),
    method: 'POST',
    path: '/quilora/promoters/commissions/cm1/status',
    body: { status: 'paid' },
  },
  {
    op: 'updatePromoter',
    run: () => c.updatePromoter('pm1', 'disabled'),
    method: 'PUT',
    path: '/quilora/promoters/pm1',
    body: { status: 'disabled' },
  },
  {
    op: 'deletePromoter',
    run: () => c.deletePromoter('pm1'),
    method: 'DELETE',
    path: '/quilora/promoters/pm1',
  },
  {
    op: 'addEarnAction',
    run: () => c.addEarnAction({ action: 'scan', points: 5 }),
    method: 'POST',
    path: '/quilora/loyalty/earn-actions',
    body: { action: 'scan', points: 5 },
  },
  {
    op: 'listEarnActions',
    run: () => c.listEarnActions(),
    method: 'GET',
    path: '/quilora/loyalty/earn-actions',
  },
  {
    op: 'getLoyaltySummary',
    run: () => c.getLoyaltySummary(),
    method: 'GET',
    path: '/quilora/loyalty/summary',
  },
  {
    op: 'setEarnActionEnabled',
    run: () => c.setEarnActionEnabled('scan', false),
    method: 'PATCH',
    path: '/quilora/loyalty/earn-actions/scan',
    body: { enabled: false },
  },
  {
    op: 'deleteEarnAction',
    run: () => c.deleteEarnAction('scan'),
    method: 'DELETE',
    path: '/quilora/loyalty/earn-actions/scan',
  },
  {
    op: 'addReward',
    run: () => c.addReward({ name: '券', type: 'coupon', costPoints: 100 }),
    method: 'POST',
    path: '/quilora/loyalty/catalog',
    body: { name: '券', type: 'coupon', costPoints: 100 },
  },
  {
    op: 'listRewards',
    run: () => c.listRewards(),
    method: 'GET',
    path: '/quilora/loyalty/catalog',
  },
  {
    op: 'updateReward',
    run: () => c.updateReward('rw1', { name: '券', costPoints: 50 }),
    method: 'PUT',
    path: '/quilora/loyalty/catalog/rw1',
    body: { name: '券', costPoints: 50 },
  },
  {
    op: 'setRewardEnabled',
    run: () => c.setRewardEnabled('rw1', true),
    method: 'PUT',
    path: '/quilora/loyalty/catalog/rw1/enabled',
    body: { enabled: true },
  },
  {
    op: 'deleteReward',
    run: () => c.deleteReward('rw1'),
    method: 'DELETE',
    path: '/quilora/loyalty/catalog/rw1',
  },
  {
    op: 'issueGiftCard',
    note: 'currency and owner left out when not given',
    run: () => c.issueGiftCard({ balance: 500 }),
    method: 'POST',
    path: '/quilora/gift-card/issue',
    body: { balance: 500 },
  },
  {
    op: 'getGiftCard',
    run: () => c.getGiftCard('GC1'),
    method: 'GET',
    path: '/quilora/gift-card/GC1',
  },
  {
    op: 'voidGiftCard',
    run: () => c.voidGiftCard('GC1'),
    method: 'POST',
    path: '/quilora/gift-card/GC1/void',
  },
  {
    op: 'issueGiftCards',
    run: () => c.issueGiftCards({ count: 3, balance: 100, currency: 'CNY', ownerProfile: 'pr1' }),
    method: 'POST',
    path: '/quilora/gift-card/issue-batch',
    body: { count: 3, balance: 100, currency: 'CNY', ownerProfile: 'pr1' },
  },
  {
    op: 'deliverGiftCard',
    run: () => c.deliverGiftCard('GC1'),
    method: 'POST',
    path: '/quilora/gift-card/deliver',
    body: { code: 'GC1' },
  },
  {
    op: 'issueRoundTripCode',
    note: 'expiry of 0 days is left out',
    run: () => c.issueRoundTripCode({ value: '10%', expiresDays: 0 }),
    method: 'POST',
    path: '/quilora/round-trip/issue',
    body: { value: '10%' },
  },
  {
    op: 'issueRoundTripCode',
    note: 'with profile and expiry',
    run: () => c.issueRoundTripCode({ value: '-5', profileId: 'pr1', expiresDays: 30 }),
    method: 'POST',
    path: '/quilora/round-trip/issue',
    body: { value: '-5', profileId: 'pr1', expiresDays: 30 },
  },
  {
    op: 'listRoundTripCodes',
    note: 'unfiltered',
    run: () => c.listRoundTripCodes(),
    method: 'GET',
    path: '/quilora/round-trip',
  },
  {
    op: 'listRoundTripCodes',
    note: 'for one profile',
    run: () => c.listRoundTripCodes('pr1'),
    method: 'GET',
    path: '/quilora/round-trip',
    query: 'profileId=pr1',
  },
  {
    op: 'voidRoundTripCode',
    run: () => c.voidRoundTripCode('rt1'),
    method: 'POST',
    path: '/quilora/round-trip/rt1/void',
  },
  // campaigns
  {
    op: 'listCampaigns',
    run: () => c.listCampaigns(),
    method: 'GET',
    path: '/quilora/campaigns',
  },
  {
    op: 'createCampaign',
    note: 'empty rules and no inventory are left out',
    run: () =>
      c.createCampaign({
        name: 'c',
        type: 'coupon',
        reward: { kind: 'coupon', value: 10 },
        rules: {},
        needsApproval: false,
      }),
    method: 'POST',
    path: '/quilora/campaigns',
    body: {
      name: 'c',
      type: 'coupon',
      reward: { kind: 'coupon', value: 10 },
      needsApproval: false,
    },
  },
  {
    op: 'createCampaign',
    note: 'with rules and inventory',
    run: () =>
      c.createCampaign({
        name: 'c',
        type: 'gift',
        reward: { kind: 'gift' },
        rules: { region: { allow: ['US'] } },
        inventoryTotal: 100,
        needsApproval: true,
      }),
    method: 'POST',
    path: '/quilora/campaigns',
    body: {
      name: 'c',
      type: 'gift',
      reward: { kind: 'gift' },
      rules: { region: { allow: ['US'] } },
      inventoryTotal: 100,
      needsApproval: true,
    },
  },
  {
    op: 'activateCampaign',
    run: () => c.activateCampaign('cp1'),
    method: 'POST',
    path: '/quilora/campaigns/cp1/activate',
    answer: { pendingApproval: true },
  },
  {
    op: 'approveCampaign',
    run: () => c.approveCampaign('cp1'),
    method: 'POST',
    path: '/quilora/campaigns/cp1/approve',
  },
  {
    op: 'setCampaignStatus',
    run: () => c.setCampaignStatus('cp1', 'paused'),
    method: 'PUT',
    path: '/quilora/campaigns/cp1/status',
    body: { status: 'paused' },
  },
  {
    op: 'listPlaybooks',
    run: () => c.listPlaybooks(),
    method: 'GET',
    path: '/quilora/campaigns/playbooks',
  },
  {
    op: 'createCampaignFromPlaybook',
    run: () => c.createCampaignFromPlaybook('pb1', { days: 7 }),
    method: 'POST',
    path: '/quilora/campaigns/from-playbook',
    body: { playbookId: 'pb1', params: { days: 7 } },
  },
  {
    op: 'updateCampaign',
    run: () => c.updateCampaign('cp1', { name: 'n', reward: { kind: 'gift' }, rules: {} }),
    method: 'PUT',
    path: '/quilora/campaigns/cp1',
    body: { name: 'n', reward: { kind: 'gift' }, rules: {} },
  },
  {
    op: 'deleteCampaign',
    run: () => c.deleteCampaign('cp1'),
    method: 'DELETE',
    path: '/quilora/campaigns/cp1',
  },
  {
    op: 'listRedemptions',
    run: () => c.listRedemptions('cp1'),
    method: 'GET',
    path: '/quilora/campaigns/cp1/redemptions',
  },
  // experiences
  {
    op: 'listExperiences',
    run: () => c.listExperiences(),
    method: 'GET',
    path: '/quilora/experiences',
  },
  {
    op: 'createExperience',
    run: () => c.createExperience({ name: 'e', tree }),
    method: 'POST',
    path: '/quilora/experiences',
    body: { name: 'e', tree },
  },
  {
    op: 'saveExperience',
    run: () => c.saveExperience('ex1', { name: 'e', tree }),
    method: 'PUT',
    path: '/quilora/experiences/ex1',
    body: { name: 'e', tree },
  },
  {
    op: 'publishExperience',
    run: () => c.publishExperience('ex1'),
    method: 'PUT',
    path: '/quilora/experiences/ex1/publish',
  },
  {
    op: 'archiveExperience',
    run: () => c.archiveExperience('ex1'),
    method: 'PUT',
    path: '/quilora/experiences/ex1/archive',
  },
  {
    op: 'listExperienceTemplates',
    run: () => c.listExperienceTemplates(),
    method: 'GET',
    path: '/quilora/experiences/templates',
  },
  {
    op: 'createExperienceFromTemplate',
    run: () => c.createExperienceFromTemplate('tp1', 'e'),
    method: 'POST',
    path: '/quilora/experiences/from-template',
    body: { templateId: 'tp1', name: 'e' },
  },
  // routing and access gate
  { op: 'listRuleSets', run: () => c.listRuleSets(), method: 'GET', path: '/quilora/routing' },
  {
    op: 'createRuleSet',
    run: () => c.createRuleSet(ruleSet),
    method: 'POST',
    path: '/quilora/routing',
    body: ruleSet,
  },
  {
    op: 'simulateRuleSet',
    run: () => c.simulateRuleSet('rs1', [{ dims: { ip: '1.2.3.4' }, bucketKey: 'k' }]),
    method: 'POST',
    path: '/quilora/routing/rs1/simulate',
    body: { contexts: [{ dims: { ip: '1.2.3.4' }, bucketKey: 'k' }] },
    answer: [],
  },
  {
    op: 'publishRuleSet',
    run: () => c.publishRuleSet('rs1'),
    method: 'POST',
    path: '/quilora/routing/rs1/publish',
  },
  {
    op: 'updateRuleSet',
    run: () => c.updateRuleSet('rs1', ruleSet),
    method: 'PUT',
    path: '/quilora/routing/rs1',
    body: ruleSet,
  },
  {
    op: 'archiveRuleSet',
    run: () => c.archiveRuleSet('rs1'),
    method: 'POST',
    path: '/quilora/routing/rs1/archive',
  },
  {
    op: 'getGateTemplates',
    run: () => c.getGateTemplates(),
    method: 'GET',
    path: '/quilora/access-control/templates',
  },
  {
    op: 'getGatePolicy',
    run: () => c.getGatePolicy(),
    method: 'GET',
    path: '/quilora/access-control/policy',
  },
  {
    op: 'saveGatePolicy',
    note: 'always saved as a custom policy',
    run: () => c.saveGatePolicy(policy),
    method: 'PUT',
    path: '/quilora/access-control/policy',
    body: { ...policy, template: 'custom' },
  },
  {
    op: 'simulateGate',
    run: () => c.simulateGate(gateContext),
    method: 'POST',
    path: '/quilora/access-control/simulate',
    body: gateContext,
  },
  {
    op: 'listBlockedRanges',
    run: () => c.listBlockedRanges(),
    method: 'GET',
    path: '/quilora/access-control/blocklist',
    query: 'limit=500',
  },
  {
    op: 'getBlocklistStats',
    run: () => c.getBlocklistStats(),
    method: 'GET',
    path: '/quilora/access-control/blocklist/stats',
  },
  {
    op: 'blockRange',
    run: () => c.blockRange({ start: '10.0.0.0/8' }),
    method: 'POST',
    path: '/quilora/access-control/blocklist',
    body: { start: '10.0.0.0/8' },
  },
  {
    op: 'unblockRange',
    run: () => c.unblockRange('bl1'),
    method: 'DELETE',
    path: '/quilora/access-control/blocklist/bl1',
  },
  // open platform
  {
    op: 'listApiKeys',
    run: () => c.listApiKeys(),
    method: 'GET',
    path: '/quilora/devportal/api-keys',
  },
  {
    op: 'createApiKey',
    note: 'live unless asked otherwise',
    run: () => c.createApiKey({ scopes: ['quilora:code:read'], label: 'erp' }),
    method: 'POST',
    path: '/quilora/devportal/api-keys',
    body: { scopes: ['quilora:code:read'], label: 'erp', mode: 'live' },
  },
  {
    op: 'createApiKey',
    note: 'a blank label is left out',
    run: () => c.createApiKey({ scopes: ['quilora:code:read'], label: ' ', mode: 'sandbox' }),
    method: 'POST',
    path: '/quilora/devportal/api-keys',
    body: { scopes: ['quilora:code:read'], mode: 'sandbox' },
  },
  {
    op: 'revokeApiKey',
    run: () => c.revokeApiKey('k1'),
    method: 'DELETE',
    path: '/quilora/devportal/api-keys/k1',
  },
  {
    op: 'setApiKeyQuota',
    note: 'no limit is 0, not null',
    run: () => c.setApiKeyQuota('k1', 0),
    method: 'PUT',
    path: '/quilora/devportal/api-keys/k1/quota',
    body: { dailyLimit: 0 },
  },
  {
    op: 'setApiKeyQuota',
    note: 'anything not above 0 is sent as 0',
    run: () => c.setApiKeyQuota('k1', Number.NaN),
    method: 'PUT',
    path: '/quilora/devportal/api-keys/k1/quota',
    body: { dailyLimit: 0 },
  },
  {
    op: 'setApiKeyQuota',
    note: 'a limit',
    run: () => c.setApiKeyQuota('k1', 100),
    method: 'PUT',
    path: '/quilora/devportal/api-keys/k1/quota',
    body: { dailyLimit: 100 },
  },
  {
    op: 'listWebhooks',
    run: () => c.listWebhooks(),
    method: 'GET',
    path: '/quilora/devportal/webhooks',
  },
  {
    op: 'addWebhook',
    run: () => c.addWebhook({ url: 'https://h.example/', events: ['scan.created'] }),
    method: 'POST',
    path: '/quilora/devportal/webhooks',
    body: { url: 'https://h.example/', events: ['scan.created'] },
  },
  {
    op: 'deleteWebhook',
    run: () => c.deleteWebhook('w1'),
    method: 'DELETE',
    path: '/quilora/devportal/webhooks/w1',
  },
  {
    op: 'updateWebhook',
    run: () => c.updateWebhook('w1', { url: 'https://h.example/', events: [] }),
    method: 'PUT',
    path: '/quilora/devportal/webhooks/w1',
    body: { url: 'https://h.example/', events: [] },
  },
  {
    op: 'listWebhookDeliveries',
    run: () => c.listWebhookDeliveries({ status: 'failed' }),
    method: 'GET',
    path: '/quilora/devportal/webhooks/deliveries',
    query: 'status=failed',
  },
  {
    op: 'retryWebhookDelivery',
    run: () => c.retryWebhookDelivery('dl1'),
    method: 'POST',
    path: '/quilora/devportal/webhooks/deliveries/dl1/retry',
  },
  {
    op: 'listPublishableKeys',
    run: () => c.listPublishableKeys(),
    method: 'GET',
    path: '/quilora/publishable-keys',
  },
  {
    op: 'createPublishableKey',
    note: 'nothing given, an empty object',
    run: () => c.createPublishableKey(),
    method: 'POST',
    path: '/quilora/publishable-keys',
    body: {},
  },
  {
    op: 'createPublishableKey',
    note: 'a blank label and no origins are left out',
    run: () => c.createPublishableKey({ label: '  ', allowedOrigins: [] }),
    method: 'POST',
    path: '/quilora/publishable-keys',
    body: {},
  },
  {
    op: 'createPublishableKey',
    note: 'label and origins',
    run: () => c.createPublishableKey({ label: 'site', allowedOrigins: ['https://a.example'] }),
    method: 'POST',
    path: '/quilora/publishable-keys',
    body: { label: 'site', allowedOrigins: ['https://a.example'] },
  },
  {
    op: 'setPublishableKeyOrigins',
    run: () => c.setPublishableKeyOrigins('pk1', ['https://shop.example']),
    method: 'POST',
    path: '/quilora/publishable-keys/pk1/origins',
    body: { allowedOrigins: ['https://shop.example'] },
  },
  {
    op: 'revokePublishableKey',
    run: () => c.revokePublishableKey('pk1'),
    method: 'POST',
    path: '/quilora/publishable-keys/pk1/revoke',
  },
  // inspection
  {
    op: 'listRiskEvents',
    run: () => c.listRiskEvents(),
    method: 'GET',
    path: '/quilora/risk/events',
  },
  {
    op: 'disposeRiskEvent',
    run: () => c.disposeRiskEvent('ev1', { action: 'blacklist', reason: '刷单' }),
    method: 'POST',
    path: '/quilora/risk/events/ev1/dispose',
    body: { action: 'blacklist', reason: '刷单' },
  },
  {
    op: 'authorizeChannel',
    note: 'a batch, blank region left out',
    run: () =>
      c.authorizeChannel({ batchId: 'b1' }, { authorizedChannel: 'tmall', authorizedRegion: ' ' }),
    method: 'POST',
    path: '/quilora/audit-panel/authorize',
    body: { batchId: 'b1', authorizedChannel: 'tmall' },
    answer: { updated: 10 },
  },
  {
    op: 'authorizeChannel',
    note: 'listed tokens',
    run: () => c.authorizeChannel({ tokens: ['T1', 'T2'] }, { authorizedRegion: 'CN' }),
    method: 'POST',
    path: '/quilora/audit-panel/authorize',
    body: { tokens: ['T1', 'T2'], authorizedRegion: 'CN' },
  },
  {
    op: 'listAnomalies',
    run: () => c.listAnomalies('channel_mismatch'),
    method: 'GET',
    path: '/quilora/audit-panel/anomalies',
    query: 'kind=channel_mismatch',
  },
  {
    op: 'getAuditStats',
    run: () => c.getAuditStats(),
    method: 'GET',
    path: '/quilora/audit-panel/stats',
  },
  // assistant approvals
  {
    op: 'listAgentTools',
    run: () => c.listAgentTools(),
    method: 'GET',
    path: '/quilora/agent/tools',
  },
  {
    op: 'listAgentApprovals',
    note: 'pending unless asked otherwise',
    run: () => c.listAgentApprovals(),
    method: 'GET',
    path: '/quilora/agent/approvals',
    query: 'status=pending',
  },
  {
    op: 'approveAgentWrite',
    run: () => c.approveAgentWrite('ap1'),
    method: 'POST',
    path: '/quilora/agent/approvals/ap1/approve',
  },
  {
    op: 'rejectAgentWrite',
    note: 'without a reason, an empty object',
    run: () => c.rejectAgentWrite('ap1'),
    method: 'POST',
    path: '/quilora/agent/approvals/ap1/reject',
    body: {},
  },
  // ad units
  {
    op: 'listAdUnits',
    run: () => c.listAdUnits(),
    method: 'GET',
    path: '/monetization/ad-units',
    answer: [],
  },
];

/** Exports that build on the operations above rather than being one of them. */
const helpers = new Set<string>([
  'skuCodeFor',
  'createProductWithSku',
  'SkuStepError',
  'apiDocsUrl',
  'consumerOptOutBase',
  'edgeBase',
]);

describe('catalogue operations', () => {
  it('has a row for every exported operation', () => {
    const operations = Object.entries(c)
      .filter(([name, value]) => typeof value === 'function' && !helpers.has(name))
      .map(([name]) => name);
    const covered = new Set<string>(rows.map((row) => row.op));
    expect(operations.filter((name) => !covered.has(name))).toEqual([]);
  });

  it.each(rows.map((row) => [row.note ? `${row.op}: ${row.note}` : row.op, row] as const))(
    '%s',
    async (_, row) => {
      const sent = recordingFetch(() => json(row.answer ?? {}));
      await row.run();
      const request = only(sent);
      expect(request.method).toBe(row.method);
      expect(route(request)).toEqual({ path: row.path, query: row.query ?? '' });
      expect(request.init.credentials).toBe('include');
      if (row.body === undefined) {
        expect(request.body).toBeUndefined();
      } else {
        expect(request.headers.get('content-type')).toBe('application/json');
        expect(JSON.parse(request.body ?? '')).toStrictEqual(row.body);
      }
    },
  );

  it('returns the JSON answer as it came', async () => {
    const answer = { bound: 3, extra: { nested: true } };
    recordingFetch(() => json(answer));
    await expect(c.bindBatch('b1', target)).resolves.toStrictEqual(answer);
  });

  it('passes an abort signal on to the request', async () => {
    const sent = recordingFetch(() => json([]));
    const controller = new AbortController();
    await c.listCodes({}, { signal: controller.signal });
    expect(only(sent).init.signal).toBe(controller.signal);
  });
});

describe('answers read differently', () => {
  it.each([
    ['a list under data', { data: [{ id: 'p1', title: 't' }] }, [{ id: 'p1', title: 't' }]],
    ['no data', {}, []],
    ['data that is not a list', { data: 'x' }, []],
  ])('products: %s', async (_, answer, expected) => {
    recordingFetch(() => json(answer));
    await expect(c.listProducts()).resolves.toStrictEqual(expected);
  });

  it('reads ad units into one shape', async () => {
    recordingFetch(() =>
      json([
        { id: 7, name: 'Banner', network: 'admob', adFormat: 'banner', enabled: true },
        { id: 'u2', ad_format: 'native' },
        { id: 'u3', adFormat: 'interstitial', ad_format: 'ignored', enabled: 1 },
      ]),
    );
    await expect(c.listAdUnits()).resolves.toStrictEqual([
      { id: '7', name: 'Banner', network: 'admob', adFormat: 'banner', enabled: true },
      { id: 'u2', name: 'u2', network: '', adFormat: 'native', enabled: false },
      { id: 'u3', name: 'u3', network: '', adFormat: 'interstitial', enabled: true },
    ]);
  });

  it('gives the QR export as binary', async () => {
    const zip = new Uint8Array([0x50, 0x4b, 0x03, 0x04, 0xff]);
    recordingFetch(() => new Response(zip, { headers: { 'content-type': 'application/zip' } }));
    const blob = await c.exportBatchQr('b1');
    expect(new Uint8Array(await blob.arrayBuffer())).toEqual(zip);
  });

  it('gives the report export as text', async () => {
    recordingFetch(() => new Response('day,count\n2026-01-01,3\n'));
    await expect(c.exportReportCsv({ kind: 'trend' })).resolves.toBe('day,count\n2026-01-01,3\n');
  });

  it.each([
    ['deleting a product', () => c.deleteProduct('p1')],
    ['removing an allowed domain', () => c.removeAllowedDomain('a.example')],
  ])('%s needs no JSON answer', async (_, run) => {
    recordingFetch(() => new Response(null, { status: 204 }));
    await expect(run()).resolves.toBeUndefined();
  });

  it('fails on a success without JSON where JSON is expected', async () => {
    recordingFetch(() => new Response(null, { status: 204 }));
    await expect(c.deleteSegment('sg1')).rejects.toThrow();
  });
});

describe('failures', () => {
  it('carries the status and the first 200 characters of the body', async () => {
    const page = `<html>${'x'.repeat(1000)}</html>`;
    recordingFetch(() => new Response(page, { status: 500 }));
    await expect(c.listCodes()).rejects.toMatchObject({
      name: 'ApiError',
      message: `quilora API 500: ${page.slice(0, 200)}`,
      status: 500,
      responseText: page,
    });
  });

  it.each([
    ['QR export', () => c.exportBatchQr('b1', 'scan.example')],
    ['report export', () => c.exportReportCsv({ kind: 'match-rate' })],
    ['product deletion', () => c.deleteProduct('p1')],
    ['ad units', () => c.listAdUnits()],
    ['allowed domain removal', () => c.removeAllowedDomain('a.example')],
  ])('%s fails with the status alone', async (_, run) => {
    recordingFetch(() => new Response('{"message":"backend down"}', { status: 503 }));
    await expect(run()).rejects.toMatchObject({
      message: 'quilora API 503',
      status: 503,
      responseBody: { message: 'backend down' },
    });
  });

  it.each([200, 204, 404])('an allowed domain counts as removed on %i', async (status) => {
    recordingFetch(() => new Response(status === 204 ? null : 'not json', { status }));
    await expect(c.removeAllowedDomain('a.example')).resolves.toBeUndefined();
  });

  it.each([400, 403, 409, 500])(
    'a refused domain removal fails on %i instead of reading as done',
    async (status) => {
      recordingFetch(() => new Response('{}', { status }));
      await expect(c.removeAllowedDomain('a.example')).rejects.toMatchObject({
        message: `quilora API ${status}`,
        status,
      });
    },
  );
});

describe('path parameters', () => {
  const awkward = 'a/b?c#d e';
  const encoded = 'a%2Fb%3Fc%23d%20e';

  it.each([
    ['a code token', () => c.getCode(awkward), `/quilora/codes/${encoded}`],
    ['a void', () => c.voidCode(awkward), `/quilora/codes/${encoded}/void`],
    [
      'a tag',
      () => c.removeProfileTag('pr/1', awkward),
      `/quilora/segments/tags/pr%2F1/${encoded}`,
    ],
    ['an allowed domain', () => c.removeAllowedDomain(awkward), `/quilora/allowlist/${encoded}`],
    [
      'the platform of an app install',
      () => c.startAppInstall(awkward, 'shop'),
      `/quilora/apps/${encoded}/install`,
    ],
    ['a gift card', () => c.getGiftCard(awkward), `/quilora/gift-card/${encoded}`],
    [
      'a segment prefix',
      () => c.updateCodeSegment(awkward, { status: 'active' }),
      `/quilora/codes/segments/${encoded}`,
    ],
  ])('%s reaches the backend encoded', async (_, run, path) => {
    const sent = recordingFetch(() => json({}));
    await run();
    const request = only(sent);
    expect(route(request).path).toBe(path);
    // The URL the backend parses keeps the value inside one segment and adds no query.
    const url = new URL(request.url);
    expect(url.pathname.endsWith(path)).toBe(true);
    expect(url.hash).toBe('');
    expect(url.search).toBe(path.includes('install') ? '?shop=shop' : '');
  });
});

describe('product with its first SKU', () => {
  it('derives the SKU code from the first 40 characters of the title', () => {
    const title = '龙'.repeat(30) + 'abcdefghijklmnop';
    const code = c.skuCodeFor(title, () => 0.5);
    expect(code).toBe(`${'龙'.repeat(30)}abcdefghij-iiiii`);
  });

  it('keeps a short title whole and draws base-36 characters', () => {
    const draws = [0, 0.999999, 0.28, 0.5, 0.75];
    let i = 0;
    expect(c.skuCodeFor('Tea', () => draws[i++] ?? 0)).toBe('Tea-0zair');
  });

  it('creates the product and then its SKU named after it', async () => {
    const sent = recordingFetch((request) =>
      route(request).path === '/products'
        ? json({ id: 'p/9' })
        : json({ id: 'sku-1', skuCode: 'x' }),
    );
    await expect(c.createProductWithSku('绿茶')).resolves.toStrictEqual({
      id: 'sku-1',
      skuCode: 'x',
    });
    expect(sent.map((request) => [request.method, route(request).path])).toEqual([
      ['POST', '/products'],
      ['POST', '/products/p%2F9/variants/default/skus'],
    ]);
    const body = JSON.parse(sent[1]?.body ?? '') as { skuCode: string; skuName: string };
    expect(body.skuName).toBe('绿茶');
    expect(body.skuCode).toMatch(/^绿茶-[0-9a-z]{5}$/);
  });

  it('says the product was made when its SKU fails', async () => {
    recordingFetch((request) =>
      route(request).path === '/products'
        ? json({ id: 'p-7' })
        : new Response('{"message":"SKU 编码已存在"}', { status: 409 }),
    );
    const failure = c.createProductWithSku('红茶');
    await expect(failure).rejects.toBeInstanceOf(c.SkuStepError);
    const error = (await failure.catch((e: unknown) => e)) as InstanceType<typeof c.SkuStepError>;
    expect(error.productId).toBe('p-7');
    expect(error.message).toMatch(/^商品「红茶」已建,但它的 SKU 未能创建:quilora API 409/);
  });
});

it('links the API documentation below the API base', () => {
  expect(c.apiDocsUrl()).toBe(`${base}/quilora/open/docs`);
});

it('places the consumer opt-out page below the API base', () => {
  expect(c.consumerOptOutBase()).toBe(`${base}/quilora/opt-out`);
});

it('serves published experiences from the backend origin unless the edge base is set', () => {
  expect(c.edgeBase()).toBe(base.replace(/\/api\/v1$/, ''));
});
