import { Button } from '@heroui/react';
import { useMutation, useQueryClient } from '@tanstack/react-query';
import { Sparkles } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import type { Playbook, PlaybookParam } from '@/api/catalogue/campaigns';
import type { Segment } from '@/api/catalogue/profiles';
import { createCampaignMutation, createFromPlaybookMutation } from '@/api/queries/campaigns';
import { DateInput } from '@/components/DateInput';
import { Select, TextInput } from '@/components/Field';
import type { Notify } from '@/components/notice';
import { SectionCard } from '@/components/SectionCard';
import { Tabs } from '@/components/Tabs';
import { ToggleSwitch } from '@/components/ToggleSwitch';
import { CampaignFields, type CampaignDraft } from './CampaignFields';
import { paramLabel, quickParams, quickReady } from './playbook';
import { defaultReward } from './reward';
import { EMPTY_RULES, buildRules, inventoryOf } from './rules';

export interface CreateCampaignCardProps {
  playbooks: readonly Playbook[];
  segments: readonly Segment[];
  canCreate: boolean;
  notify: Notify;
}

export function CreateCampaignCard(props: CreateCampaignCardProps): ReactElement {
  return (
    <SectionCard title="新建活动" icon={<Sparkles size={18} />} accent>
      <Tabs
        label="创建方式"
        items={[
          { key: 'manual', label: '手动创建', content: <ManualForm {...props} /> },
          { key: 'playbook', label: '玩法库', content: <PlaybookForm {...props} /> },
        ]}
      />
    </SectionCard>
  );
}

function ManualForm({ segments, canCreate, notify }: CreateCampaignCardProps): ReactElement {
  const client = useQueryClient();
  const creating = useMutation(createCampaignMutation(client));
  const [draft, setDraft] = useState<CampaignDraft>({
    name: '双11 满减券',
    type: 'coupon',
    reward: defaultReward('coupon'),
    rules: EMPTY_RULES,
  });
  const [needsApproval, setNeedsApproval] = useState(false);

  const create = (): void => {
    notify.clear();
    const built = buildRules(draft.rules);
    creating.mutate(
      {
        name: draft.name.trim(),
        type: draft.type,
        reward: draft.reward,
        rules: Object.keys(built).length > 0 ? built : undefined,
        inventoryTotal: inventoryOf(draft.rules),
        needsApproval,
      },
      {
        onSuccess: () => {
          setDraft((d) => ({ ...d, rules: EMPTY_RULES }));
          notify.succeed('草稿已创建');
        },
        onError: notify.fail,
      },
    );
  };

  return (
    <div className="flex flex-col gap-4">
      <CampaignFields draft={draft} onChange={setDraft} segments={segments} creating />
      <ToggleSwitch
        label="大奖/大预算(上线需审批)"
        isSelected={needsApproval}
        onChange={setNeedsApproval}
      />
      <Button
        variant="primary"
        className="self-start"
        isPending={creating.isPending}
        isDisabled={!canCreate || draft.name.trim() === ''}
        onPress={create}
      >
        创建草稿
      </Button>
    </div>
  );
}

function ParamField({
  param,
  value,
  onChange,
}: {
  param: PlaybookParam;
  value: string;
  onChange: (value: string) => void;
}): ReactElement {
  const label = paramLabel(param);
  if (param.type === 'date') return <DateInput label={label} value={value} onChange={onChange} />;
  return (
    <TextInput
      label={label}
      type={param.type === 'number' ? 'number' : 'text'}
      placeholder={param.type === 'string[]' ? '逗号分隔' : undefined}
      value={value}
      onChange={onChange}
    />
  );
}

function PlaybookForm({ playbooks, canCreate, notify }: CreateCampaignCardProps): ReactElement {
  const client = useQueryClient();
  const creating = useMutation(createFromPlaybookMutation(client));
  const [chosen, setChosen] = useState('');
  const [values, setValues] = useState<Record<string, string>>({});
  const playbook = playbooks.find((p) => p.id === chosen);

  const create = (): void => {
    if (!playbook) return;
    notify.clear();
    creating.mutate(
      { playbookId: playbook.id, params: quickParams(playbook, values) },
      {
        onSuccess: () => {
          notify.succeed('已从玩法库创建活动');
        },
        onError: notify.fail,
      },
    );
  };

  return (
    <div className="flex flex-col gap-4">
      <Select
        label="选择玩法"
        value={chosen}
        options={playbooks.map((p) => ({ value: p.id, label: p.name }))}
        onChange={(v) => {
          setChosen(v);
          setValues({});
        }}
      />
      {!playbook ? (
        <p className="text-sm text-muted">选一个玩法后填参数(可视化表单,无需手写规则)。</p>
      ) : (
        <>
          {playbook.description && <p className="text-sm text-muted">{playbook.description}</p>}
          {playbook.params.map((p) => (
            <ParamField
              key={p.key}
              param={p}
              value={values[p.key] ?? ''}
              onChange={(v) => {
                setValues({ ...values, [p.key]: v });
              }}
            />
          ))}
          <Button
            variant="primary"
            className="self-start"
            isPending={creating.isPending}
            isDisabled={!canCreate || !quickReady(playbook, values)}
            onPress={create}
          >
            从玩法库建活动
          </Button>
        </>
      )}
    </div>
  );
}
