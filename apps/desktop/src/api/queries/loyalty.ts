import { mutationOptions, queryOptions, type QueryClient } from '@tanstack/react-query';
import {
  addEarnAction,
  addPromoter,
  addReward,
  deleteEarnAction,
  deletePromoter,
  deleteReward,
  deliverGiftCard,
  getGiftCard,
  getLoyaltySummary,
  getPromoterSummary,
  issueGiftCard,
  issueGiftCards,
  issuePromoterCode,
  issueRoundTripCode,
  listCommissions,
  listEarnActions,
  listPromoters,
  listRewards,
  listRoundTripCodes,
  setCommissionStatus,
  setEarnActionEnabled,
  setRewardEnabled,
  updatePromoter,
  updateReward,
  voidGiftCard,
  voidRoundTripCode,
  type GiftCardIssue,
  type PromoterStatus,
  type RewardType,
  type RoundTripIssue,
} from '../catalogue/loyalty';
import { areaKeys } from './keys';

export const loyaltyKeys = areaKeys('loyalty');

export const listPromotersQuery = () =>
  queryOptions({
    queryKey: loyaltyKeys.part('promoters'),
    queryFn: ({ signal }) => listPromoters({ signal }),
  });

export const getPromoterSummaryQuery = (promoterId: string) =>
  queryOptions({
    queryKey: loyaltyKeys.part('promoters', promoterId, 'summary'),
    queryFn: ({ signal }) => getPromoterSummary(promoterId, { signal }),
  });

export const listCommissionsQuery = () =>
  queryOptions({
    queryKey: loyaltyKeys.part('commissions'),
    queryFn: ({ signal }) => listCommissions({ signal }),
  });

export const listEarnActionsQuery = () =>
  queryOptions({
    queryKey: loyaltyKeys.part('earnActions'),
    queryFn: ({ signal }) => listEarnActions({ signal }),
  });

export const getLoyaltySummaryQuery = () =>
  queryOptions({
    queryKey: loyaltyKeys.part('loyaltySummary'),
    queryFn: ({ signal }) => getLoyaltySummary({ signal }),
  });

export const listRewardsQuery = () =>
  queryOptions({
    queryKey: loyaltyKeys.part('rewards'),
    queryFn: ({ signal }) => listRewards({ signal }),
  });

export const listRoundTripCodesQuery = (profileId: string) =>
  queryOptions({
    queryKey: loyaltyKeys.part('roundTrip', { profileId }),
    queryFn: ({ signal }) =>
      listRoundTripCodes(profileId === '' ? undefined : profileId, { signal }),
  });

const refresh =
  (client: QueryClient, ...parts: string[]) =>
  () =>
    Promise.all(parts.map((p) => client.invalidateQueries({ queryKey: loyaltyKeys.part(p) })));

export const issueRoundTripMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: (issue: RoundTripIssue) => issueRoundTripCode(issue),
    onSuccess: refresh(client, 'roundTrip'),
  });

export const voidRoundTripMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: (id: string) => voidRoundTripCode(id),
    onSuccess: refresh(client, 'roundTrip'),
  });

export const putEarnActionMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: (earn: { action: string; points: number }) => addEarnAction(earn),
    onSuccess: refresh(client, 'earnActions'),
  });

export const toggleEarnActionMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: ({ action, enabled }: { action: string; enabled: boolean }) =>
      setEarnActionEnabled(action, enabled),
    onSuccess: refresh(client, 'earnActions'),
  });

export const deleteEarnActionMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: (action: string) => deleteEarnAction(action),
    onSuccess: refresh(client, 'earnActions'),
  });

export const addRewardMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: (reward: { name: string; type: RewardType; costPoints: number }) =>
      addReward(reward),
    onSuccess: refresh(client, 'rewards'),
  });

export const updateRewardMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: ({ id, ...reward }: { id: string; name: string; costPoints: number }) =>
      updateReward(id, reward),
    onSuccess: refresh(client, 'rewards'),
  });

export const listRewardMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: ({ id, enabled }: { id: string; enabled: boolean }) =>
      setRewardEnabled(id, enabled),
    onSuccess: refresh(client, 'rewards'),
  });

export const deleteRewardMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: (id: string) => deleteReward(id),
    onSuccess: refresh(client, 'rewards'),
  });

// Gift cards have no list: the page keeps the rows of its visit.
export const issueGiftCardMutation = () =>
  mutationOptions({ mutationFn: (card: GiftCardIssue) => issueGiftCard(card) });

export const issueGiftCardsMutation = () =>
  mutationOptions({
    mutationFn: (batch: GiftCardIssue & { count: number }) => issueGiftCards(batch),
  });

export const lookUpGiftCardMutation = () =>
  mutationOptions({ mutationFn: (code: string) => getGiftCard(code) });

export const voidGiftCardMutation = () =>
  mutationOptions({ mutationFn: (code: string) => voidGiftCard(code) });

export const deliverGiftCardMutation = () =>
  mutationOptions({ mutationFn: (code: string) => deliverGiftCard(code) });

export const addPromoterMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: (name: string) => addPromoter(name),
    onSuccess: refresh(client, 'promoters'),
  });

export const updatePromoterMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: ({ id, status }: { id: string; status: PromoterStatus }) =>
      updatePromoter(id, status),
    onSuccess: refresh(client, 'promoters'),
  });

export const deletePromoterMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: (id: string) => deletePromoter(id),
    onSuccess: refresh(client, 'promoters'),
  });

export const issuePromoterCodeMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: (id: string) => issuePromoterCode(id),
    onSuccess: refresh(client, 'promoters'),
  });

/** A settlement step; promoters, commissions and summaries are read again. */
export const setCommissionMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: ({ id, status }: { id: string; status: string }) => setCommissionStatus(id, status),
    onSuccess: refresh(client, 'promoters', 'commissions'),
  });
