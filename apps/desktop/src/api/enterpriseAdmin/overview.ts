import { isObject, listOf, num, text } from './decode';
import { hasNoRole } from './members';
import { adminPath, adminQuery } from './query';
import { requireEnterprise, type AdminApi } from './request';

export interface OverviewFigures {
  members: number;
  noRoleMembers: number;
  shops: number;
  boundShops: number;
  unboundShops: number;
  bindings: number;
  pendingRequests: number;
  pendingRequestsAvailable: boolean;
}

async function settle(read: Promise<unknown>): Promise<{ ok: boolean; value: unknown }> {
  try {
    return { ok: true, value: await read };
  } catch {
    return { ok: false, value: undefined };
  }
}

/** The overview's figures, from five reads at once; a failed read counts as empty. */
export async function readOverview(api: AdminApi, signal?: AbortSignal): Promise<OverviewFigures> {
  const eid = requireEnterprise(api);
  const [users, shops, shares, requests] = await Promise.all([
    settle(api.get(adminPath`/enterprises/${eid}/users`, { signal })),
    settle(api.get('/seller/shops?limit=1', { signal })),
    settle(api.get('/enterprise-admin/shop-membership?limit=2000', { signal })),
    settle(api.get('/enterprise-admin/permission-requests?state=pending', { signal })),
  ]);
  const userRows = listOf(users.value);
  const shopAnswer = isObject(shops.value) ? shops.value : {};
  const shopTotal = num(shopAnswer['total']) ?? listOf(shopAnswer).length;
  const shareRows = listOf(shares.value);
  const bound = new Set(shareRows.map((s) => text(s['shopId'])).filter((id) => id !== ''));
  const requestsAnswered = requests.ok && Array.isArray(requests.value);
  return {
    members: userRows.length,
    noRoleMembers: userRows.filter(hasNoRole).length,
    shops: shopTotal,
    boundShops: bound.size,
    unboundShops: Math.max(0, shopTotal - bound.size),
    bindings: shareRows.length,
    pendingRequests: requestsAnswered ? listOf(requests.value).length : 0,
    pendingRequestsAvailable: requestsAnswered,
  };
}

export const overviewQuery = (api: AdminApi) => adminQuery('overview', api, [], readOverview);
