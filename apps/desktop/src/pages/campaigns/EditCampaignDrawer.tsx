import { Button } from '@heroui/react';
import { useMutation, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import type { ReactElement } from 'react';
import type { Campaign } from '@/api/catalogue/campaigns';
import type { Segment } from '@/api/catalogue/profiles';
import { updateCampaignMutation } from '@/api/queries/campaigns';
import { NoticeBar } from '@/components/NoticeBar';
import type { Notify } from '@/components/notice';
import { useNotice } from '@/components/notice';
import { SideDrawer } from '@/components/SideDrawer';
import { CampaignFields, type CampaignDraft } from './CampaignFields';
import { isCampaignType } from './labels';
import { buildRules, rulesToForm } from './rules';

export interface EditCampaignDrawerProps {
  /** The campaign being edited; the drawer is open while it is set. */
  campaign: Campaign | null;
  segments: readonly Segment[];
  notify: Notify;
  onClose: () => void;
}

export function EditCampaignDrawer(props: EditCampaignDrawerProps): ReactElement {
  // A fresh form for every campaign opened.
  return (
    <SideDrawer
      open={props.campaign !== null}
      title="编辑活动"
      subtitle="草稿/暂停可改;上线后冻结(后端拒)。"
      onClose={props.onClose}
      footer={<span />}
    >
      {props.campaign && <EditForm key={props.campaign.id} {...props} campaign={props.campaign} />}
    </SideDrawer>
  );
}

function EditForm({
  campaign,
  segments,
  notify,
  onClose,
}: EditCampaignDrawerProps & { campaign: Campaign }): ReactElement {
  const client = useQueryClient();
  const saving = useMutation(updateCampaignMutation(client));
  // Failures stay in the drawer beside the edits instead of closing it.
  const local = useNotice();
  const [draft, setDraft] = useState<CampaignDraft>(() => ({
    name: campaign.name,
    type: isCampaignType(campaign.type) ? campaign.type : 'coupon',
    reward: campaign.reward,
    rules: rulesToForm(campaign.rules),
  }));

  const save = (): void => {
    notify.clear();
    local.clear();
    saving.mutate(
      {
        id: campaign.id,
        name: draft.name.trim(),
        reward: draft.reward,
        rules: buildRules(draft.rules),
      },
      {
        onSuccess: () => {
          notify.succeed('活动已更新');
          onClose();
        },
        onError: (e) => {
          local.fail(e);
        },
      },
    );
  };

  return (
    <div className="flex flex-col gap-4">
      <NoticeBar notice={local} />
      <CampaignFields draft={draft} onChange={setDraft} segments={segments} />
      <div className="flex justify-end gap-2 border-t border-border pt-3">
        <Button variant="tertiary" onPress={onClose}>
          取消
        </Button>
        <Button
          variant="primary"
          isPending={saving.isPending}
          isDisabled={draft.name.trim() === ''}
          onPress={save}
        >
          保存
        </Button>
      </div>
    </div>
  );
}
