import type { ReactElement } from 'react';
import type { CampaignReward, CampaignType } from '@/api/catalogue/campaigns';
import type { Segment } from '@/api/catalogue/profiles';
import { Select, TextInput } from '@/components/Field';
import { CAMPAIGN_TYPES } from './labels';
import { defaultReward } from './reward';
import { RewardEditor } from './RewardEditor';
import type { RulesForm } from './rules';
import { RulesEditor } from './RulesEditor';

export interface CampaignDraft {
  name: string;
  type: CampaignType;
  reward: CampaignReward;
  rules: RulesForm;
}

export interface CampaignFieldsProps {
  draft: CampaignDraft;
  onChange: (draft: CampaignDraft) => void;
  segments: readonly Segment[];
  /** At creation: the rules are marked optional and the inventory is offered. */
  creating?: boolean;
}

/** Name, type, reward and placement rules, as the create form and the edit drawer show them. */
export function CampaignFields({
  draft,
  onChange,
  segments,
  creating = false,
}: CampaignFieldsProps): ReactElement {
  const set = (patch: Partial<CampaignDraft>): void => {
    onChange({ ...draft, ...patch });
  };
  return (
    <>
      <TextInput
        label="名称"
        value={draft.name}
        onChange={(name) => {
          set({ name });
        }}
      />
      <Select
        label="类型"
        value={draft.type}
        options={CAMPAIGN_TYPES}
        onChange={(v) => {
          const type = v as CampaignType;
          // A new type starts from that type's reward.
          set({ type, reward: defaultReward(type) });
        }}
      />
      <div className="flex flex-col gap-2">
        <h3 className="text-sm font-semibold">奖励设置</h3>
        <RewardEditor
          reward={draft.reward}
          onChange={(reward) => {
            set({ reward });
          }}
        />
      </div>
      <div className="flex flex-col gap-2">
        <h3 className="text-sm font-semibold">{creating ? '投放规则(可选)' : '投放规则'}</h3>
        <RulesEditor
          form={draft.rules}
          onChange={(rules) => {
            set({ rules });
          }}
          segments={segments}
          withInventory={creating}
        />
      </div>
    </>
  );
}
