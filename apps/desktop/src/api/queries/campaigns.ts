import { mutationOptions, queryOptions, type QueryClient } from '@tanstack/react-query';
import {
  activateCampaign,
  approveCampaign,
  createCampaign,
  createCampaignFromPlaybook,
  deleteCampaign,
  listCampaigns,
  listPlaybooks,
  listRedemptions,
  setCampaignStatus,
  updateCampaign,
  type CampaignReward,
  type CampaignRules,
  type NewCampaign,
} from '../catalogue/campaigns';
import type { JsonObject } from '../catalogue/request';
import { areaKeys } from './keys';

export const campaignsKeys = areaKeys('campaigns');

export const listCampaignsQuery = () =>
  queryOptions({
    queryKey: campaignsKeys.list(),
    queryFn: ({ signal }) => listCampaigns({ signal }),
  });

export const listPlaybooksQuery = () =>
  queryOptions({
    queryKey: campaignsKeys.part('playbooks'),
    queryFn: ({ signal }) => listPlaybooks({ signal }),
  });

export const listRedemptionsQuery = (campaignId: string) =>
  queryOptions({
    queryKey: [...campaignsKeys.detail(campaignId), 'redemptions'],
    queryFn: ({ signal }) => listRedemptions(campaignId, { signal }),
  });

const refreshLists = (client: QueryClient) => () =>
  client.invalidateQueries({ queryKey: campaignsKeys.lists() });

export const createCampaignMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: (campaign: NewCampaign) => createCampaign(campaign),
    onSuccess: refreshLists(client),
  });

export const createFromPlaybookMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: ({ playbookId, params }: { playbookId: string; params: JsonObject }) =>
      createCampaignFromPlaybook(playbookId, params),
    onSuccess: refreshLists(client),
  });

export const updateCampaignMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: ({
      id,
      ...campaign
    }: {
      id: string;
      name: string;
      reward: CampaignReward;
      rules: CampaignRules;
    }) => updateCampaign(id, campaign),
    onSuccess: refreshLists(client),
  });

export type CampaignStep = 'activate' | 'approve' | 'paused' | 'ended' | 'delete';

/** A status change of one campaign; activation answers whether it now waits for approval. */
export const campaignStepMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: async ({
      id,
      step,
    }: {
      id: string;
      step: CampaignStep;
    }): Promise<{ pendingApproval?: boolean }> => {
      if (step === 'activate') return activateCampaign(id);
      if (step === 'approve') await approveCampaign(id);
      else if (step === 'delete') await deleteCampaign(id);
      else await setCampaignStatus(id, step);
      return {};
    },
    onSuccess: refreshLists(client),
  });
