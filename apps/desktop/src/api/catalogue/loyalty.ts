import { act, call, defined, path, type CallOptions } from './request';

export type PromoterStatus = 'active' | 'disabled';

export interface Promoter {
  id: string;
  name: string;
  status: string;
  [field: string]: unknown;
}

export interface PromoterSummary {
  total?: number;
  byStatus?: { pending?: number; approved?: number; paid?: number; rejected?: number };
  [field: string]: unknown;
}

export interface Commission {
  id: string;
  orderRef: string;
  amount: number;
  status: string;
  [field: string]: unknown;
}

export interface EarnAction {
  id?: string;
  action: string;
  points: number;
  enabled: boolean;
  [field: string]: unknown;
}

export interface LoyaltySummary {
  totalIssued?: number;
  totalRedeemed?: number;
  net?: number;
  [field: string]: unknown;
}

export type RewardType = 'coupon' | 'store_credit' | 'gift_card' | 'physical';

export interface Reward {
  id: string;
  name: string;
  type: string;
  costPoints: number;
  enabled: boolean;
  [field: string]: unknown;
}

export interface GiftCard {
  code: string;
  /** In cents. */
  balance: number;
  currency?: string;
  status: string;
  [field: string]: unknown;
}

export interface GiftCardIssue {
  /** In cents, at least 1. */
  balance: number;
  currency?: string;
  ownerProfile?: string;
}

export interface RoundTripIssue {
  /** A percentage is the number followed by "%", an amount off "-" followed by the number. */
  value: string;
  profileId?: string;
  /** Sent only when above 0. */
  expiresDays?: number;
}

export interface RoundTripCode {
  id: string;
  code: string;
  value?: string;
  status: string;
  pushedToStore?: boolean;
  orderRef?: string;
  redeemedAmount?: number;
  issuedAt?: string | number;
  redeemedAt?: string | number;
  [field: string]: unknown;
}

export function listPromoters(options?: CallOptions): Promise<Promoter[]> {
  return call('GET', '/quilora/promoters', { options });
}

export function addPromoter(name: string, options?: CallOptions): Promise<void> {
  return act('POST', '/quilora/promoters', { body: { name }, options });
}

/** Issues a referral code for the promoter. */
export function issuePromoterCode(
  promoterId: string,
  options?: CallOptions,
): Promise<{ code: string }> {
  return call('POST', path`/quilora/promoters/${promoterId}/codes`, { options });
}

export function getPromoterSummary(
  promoterId: string,
  options?: CallOptions,
): Promise<PromoterSummary> {
  return call('GET', path`/quilora/promoters/${promoterId}/summary`, { options });
}

export function listCommissions(options?: CallOptions): Promise<Commission[]> {
  return call('GET', '/quilora/promoters/commissions/list', { options });
}

export function setCommissionStatus(
  commissionId: string,
  status: string,
  options?: CallOptions,
): Promise<void> {
  return act('POST', path`/quilora/promoters/commissions/${commissionId}/status`, {
    body: { status },
    options,
  });
}

export function updatePromoter(
  promoterId: string,
  status: PromoterStatus,
  options?: CallOptions,
): Promise<void> {
  return act('PUT', path`/quilora/promoters/${promoterId}`, { body: { status }, options });
}

export function deletePromoter(promoterId: string, options?: CallOptions): Promise<void> {
  return act('DELETE', path`/quilora/promoters/${promoterId}`, { options });
}

export function addEarnAction(
  earn: { action: string; points: number },
  options?: CallOptions,
): Promise<void> {
  const { action, points } = earn;
  return act('POST', '/quilora/loyalty/earn-actions', { body: { action, points }, options });
}

export function listEarnActions(options?: CallOptions): Promise<EarnAction[]> {
  return call('GET', '/quilora/loyalty/earn-actions', { options });
}

export function getLoyaltySummary(options?: CallOptions): Promise<LoyaltySummary> {
  return call('GET', '/quilora/loyalty/summary', { options });
}

export function setEarnActionEnabled(
  action: string,
  enabled: boolean,
  options?: CallOptions,
): Promise<void> {
  return act('PATCH', path`/quilora/loyalty/earn-actions/${action}`, {
    body: { enabled },
    options,
  });
}

export function deleteEarnAction(action: string, options?: CallOptions): Promise<void> {
  return act('DELETE', path`/quilora/loyalty/earn-actions/${action}`, { options });
}

export function addReward(
  reward: { name: string; type: RewardType; costPoints: number },
  options?: CallOptions,
): Promise<void> {
  const { name, type, costPoints } = reward;
  return act('POST', '/quilora/loyalty/catalog', { body: { name, type, costPoints }, options });
}

export function listRewards(options?: CallOptions): Promise<Reward[]> {
  return call('GET', '/quilora/loyalty/catalog', { options });
}

export function updateReward(
  rewardId: string,
  reward: { name: string; costPoints: number },
  options?: CallOptions,
): Promise<void> {
  const { name, costPoints } = reward;
  return act('PUT', path`/quilora/loyalty/catalog/${rewardId}`, {
    body: { name, costPoints },
    options,
  });
}

/** Lists the reward in the points shop, or takes it out. */
export function setRewardEnabled(
  rewardId: string,
  enabled: boolean,
  options?: CallOptions,
): Promise<void> {
  return act('PUT', path`/quilora/loyalty/catalog/${rewardId}/enabled`, {
    body: { enabled },
    options,
  });
}

export function deleteReward(rewardId: string, options?: CallOptions): Promise<void> {
  return act('DELETE', path`/quilora/loyalty/catalog/${rewardId}`, { options });
}

export function issueGiftCard(card: GiftCardIssue, options?: CallOptions): Promise<GiftCard> {
  const { balance, currency, ownerProfile } = card;
  return call('POST', '/quilora/gift-card/issue', {
    body: defined({ balance, currency, ownerProfile }),
    options,
  });
}

export function getGiftCard(code: string, options?: CallOptions): Promise<GiftCard> {
  return call('GET', path`/quilora/gift-card/${code}`, { options });
}

/** Voids the card; answers the fields that changed (a missing `status` means "void"). */
export function voidGiftCard(code: string, options?: CallOptions): Promise<Partial<GiftCard>> {
  return call('POST', path`/quilora/gift-card/${code}/void`, { options });
}

export function issueGiftCards(
  batch: GiftCardIssue & { count: number },
  options?: CallOptions,
): Promise<{ issued: number; codes: string[] }> {
  const { count, balance, currency, ownerProfile } = batch;
  return call('POST', '/quilora/gift-card/issue-batch', {
    body: defined({ count, balance, currency, ownerProfile }),
    options,
  });
}

export function deliverGiftCard(code: string, options?: CallOptions): Promise<void> {
  return act('POST', '/quilora/gift-card/deliver', { body: { code }, options });
}

export function issueRoundTripCode(
  issue: RoundTripIssue,
  options?: CallOptions,
): Promise<RoundTripCode> {
  const { value, profileId, expiresDays } = issue;
  const body = defined({
    value,
    profileId,
    expiresDays: expiresDays !== undefined && expiresDays > 0 ? expiresDays : undefined,
  });
  return call('POST', '/quilora/round-trip/issue', { body, options });
}

export function listRoundTripCodes(
  profileId?: string,
  options?: CallOptions,
): Promise<RoundTripCode[]> {
  return call('GET', '/quilora/round-trip', { query: { profileId }, options });
}

export function voidRoundTripCode(roundTripId: string, options?: CallOptions): Promise<void> {
  return act('POST', path`/quilora/round-trip/${roundTripId}/void`, { options });
}
