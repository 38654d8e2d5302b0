import { act, call, defined, path, type CallOptions, type JsonObject } from './request';

export type CampaignType = 'coupon' | 'lottery' | 'cashback' | 'gift';
export type CampaignStatus = 'draft' | 'active' | 'pending_approval' | 'paused' | 'ended';

/** The reward: `kind` (the campaign type) and the fields of that kind. */
export interface CampaignReward {
  kind: string;
  [field: string]: unknown;
}

/** Placement rules; every part is optional. */
export interface CampaignRules {
  timeWindow?: { start?: string; end?: string; dailyHours?: [number, number] };
  region?: { allow: string[] };
  audience?: { segments: string[] };
  frequency?: { perPerson?: number; perDay?: number };
}

export interface Campaign {
  id: string;
  name: string;
  type: string;
  reward: CampaignReward;
  rules?: CampaignRules;
  status: string;
  needsApproval?: boolean;
  [field: string]: unknown;
}

export interface NewCampaign {
  name: string;
  type: CampaignType;
  reward: CampaignReward;
  /** Left out when it holds no part. */
  rules?: CampaignRules;
  inventoryTotal?: number;
  needsApproval: boolean;
}

export interface PlaybookParam {
  key: string;
  label: string;
  type: 'number' | 'enum' | 'string' | 'string[]' | 'date';
  required?: boolean;
  options?: string[];
}

export interface Playbook {
  id: string;
  name: string;
  description?: string;
  category?: string;
  params: PlaybookParam[];
  [field: string]: unknown;
}

export interface Redemption {
  id: string;
  profileId?: string;
  code?: string;
  status: string;
  [field: string]: unknown;
}

export function listCampaigns(options?: CallOptions): Promise<Campaign[]> {
  return call('GET', '/quilora/campaigns', { options });
}

export function createCampaign(campaign: NewCampaign, options?: CallOptions): Promise<void> {
  const { name, type, reward, rules, inventoryTotal, needsApproval } = campaign;
  const body = defined({
    name,
    type,
    reward,
    rules: rules !== undefined && Object.keys(rules).length > 0 ? rules : undefined,
    inventoryTotal,
    needsApproval,
  });
  return act('POST', '/quilora/campaigns', { body, options });
}

/** Starts the campaign; `pendingApproval` is true when it now waits for approval instead. */
export function activateCampaign(
  campaignId: string,
  options?: CallOptions,
): Promise<{ pendingApproval?: boolean }> {
  return call('POST', path`/quilora/campaigns/${campaignId}/activate`, { options });
}

export function approveCampaign(campaignId: string, options?: CallOptions): Promise<void> {
  return act('POST', path`/quilora/campaigns/${campaignId}/approve`, { options });
}

export function setCampaignStatus(
  campaignId: string,
  status: 'paused' | 'ended',
  options?: CallOptions,
): Promise<void> {
  return act('PUT', path`/quilora/campaigns/${campaignId}/status`, { body: { status }, options });
}

export function listPlaybooks(options?: CallOptions): Promise<Playbook[]> {
  return call('GET', '/quilora/campaigns/playbooks', { options });
}

/** Creates a campaign from a playbook with its parameters (key to value). */
export function createCampaignFromPlaybook(
  playbookId: string,
  params: JsonObject,
  options?: CallOptions,
): Promise<Campaign> {
  return call('POST', '/quilora/campaigns/from-playbook', {
    body: { playbookId, params },
    options,
  });
}

export function updateCampaign(
  campaignId: string,
  campaign: { name: string; reward: CampaignReward; rules: CampaignRules },
  options?: CallOptions,
): Promise<void> {
  const { name, reward, rules } = campaign;
  return act('PUT', path`/quilora/campaigns/${campaignId}`, {
    body: { name, reward, rules },
    options,
  });
}

/** Deletes a draft campaign. */
export function deleteCampaign(campaignId: string, options?: CallOptions): Promise<void> {
  return act('DELETE', path`/quilora/campaigns/${campaignId}`, { options });
}

export function listRedemptions(campaignId: string, options?: CallOptions): Promise<Redemption[]> {
  return call('GET', path`/quilora/campaigns/${campaignId}/redemptions`, { options });
}
