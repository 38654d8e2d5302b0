import type { Campaign, NewCampaign } from '@/api/catalogue/campaigns';
import { isCampaignType } from './labels';

/** What the signed-in user may do with campaigns; the backend checks again. */
export interface CampaignRights {
  /** "quilora:campaign:create" or "quilora:campaign:manage": drafts. */
  draft: boolean;
  /** "quilora:campaign:manage": going live, pausing, ending. */
  manage: boolean;
  /** "quilora:campaign:approve". */
  approve: boolean;
}

export function campaignRights(has: (scope: string) => boolean): CampaignRights {
  const manage = has('quilora:campaign:manage');
  return {
    draft: manage || has('quilora:campaign:create'),
    manage,
    approve: has('quilora:campaign:approve'),
  };
}

export type MainAction = 'activate' | 'approve' | 'pause';

export const MAIN_LABELS: Record<MainAction, string> = {
  activate: '上线',
  approve: '审批通过',
  pause: '暂停',
};

/** The status's main action, when the user may take it. */
export function mainAction(status: string, rights: CampaignRights): MainAction | null {
  if ((status === 'draft' || status === 'paused') && rights.manage) return 'activate';
  if (status === 'pending_approval' && rights.approve) return 'approve';
  if (status === 'active' && rights.manage) return 'pause';
  return null;
}

export function isEditable(status: string): boolean {
  return status === 'draft' || status === 'paused';
}

export type RowActionKey = 'edit' | 'copy' | 'details' | 'end' | 'delete';

/** The row menu's entries for the campaign, in menu order. */
export function rowActions(status: string, rights: CampaignRights): RowActionKey[] {
  const out: RowActionKey[] = [];
  if (rights.draft && isEditable(status)) out.push('edit');
  if (rights.draft) out.push('copy');
  out.push('details');
  if (rights.manage && status !== 'ended' && status !== 'draft') out.push('end');
  if (rights.draft && status === 'draft') out.push('delete');
  return out;
}

export interface CampaignCounts {
  draft: number;
  active: number;
  pending: number;
  ended: number;
}

export function campaignCounts(campaigns: readonly Campaign[]): CampaignCounts {
  const count = (s: string): number => campaigns.filter((c) => c.status === s).length;
  return {
    draft: count('draft'),
    active: count('active'),
    pending: count('pending_approval'),
    ended: count('ended'),
  };
}

/** A new draft like the campaign: same type, reward and approval switch, no rules or inventory. */
export function copyOf(campaign: Campaign): NewCampaign {
  return {
    name: `${campaign.name}(副本)`,
    type: isCampaignType(campaign.type) ? campaign.type : 'coupon',
    reward: campaign.reward,
    needsApproval: campaign.needsApproval === true,
  };
}
