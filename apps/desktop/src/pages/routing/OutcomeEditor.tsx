import type { ReactElement } from 'react';
import type { Outcome, RulePurpose } from '@/api/catalogue/routing';
import { Select, TextInput } from '@/components/Field';
import type { SelectOption } from '@/components/Field';
import { OUTCOME_LABELS, PURPOSE_KINDS } from './rules';

export interface OutcomeEditorProps {
  purpose: RulePurpose;
  outcome: Outcome | undefined;
  onChange: (outcome: Outcome) => void;
  experiences: readonly SelectOption[];
  campaigns: readonly SelectOption[];
  /** Names the editor for screen readers when a page has several ("兜底"). */
  context: string;
}

function field(outcome: Outcome | undefined, key: string): string {
  const v = outcome?.[key];
  return typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '';
}

/** What an outcome does, and the fields its kind needs. */
export function OutcomeEditor(props: OutcomeEditorProps): ReactElement {
  const { outcome, onChange, context } = props;
  const kind = outcome?.kind ?? '';
  const kinds = PURPOSE_KINDS[props.purpose];
  // A kind the purpose does not allow stays visible, so the validator's
  // complaint can be seen and mended here.
  const offered = kinds.includes(kind) || kind === '' ? kinds : [...kinds, kind];
  const set = (key: string, value: unknown): void => {
    const next: Outcome = { kind };
    for (const [k, v] of Object.entries(outcome ?? {})) if (k !== key && k !== 'kind') next[k] = v;
    if (value !== undefined && value !== '') next[key] = value;
    onChange(next);
  };
  return (
    <div className="flex flex-col gap-2" role="group" aria-label={`${context} · 执行动作`}>
      <Select
        label="执行动作"
        value={kind}
        options={offered.map((k) => ({ value: k, label: OUTCOME_LABELS[k] ?? k }))}
        onChange={(k) => {
          onChange({ kind: k });
        }}
      />
      {kind === 'experience' && (
        <Select
          label="落地体验"
          value={field(outcome, 'ref')}
          options={props.experiences}
          placeholder={props.experiences.length === 0 ? '暂无体验' : '请选择体验'}
          onChange={(v) => {
            set('ref', v);
          }}
        />
      )}
      {kind === 'campaign' && (
        <Select
          label="营销活动"
          value={field(outcome, 'ref')}
          options={props.campaigns}
          placeholder={props.campaigns.length === 0 ? '暂无活动' : '请选择活动'}
          onChange={(v) => {
            set('ref', v);
          }}
        />
      )}
      {kind === 'redirect' && (
        <TextInput
          label="跳转地址"
          type="url"
          value={field(outcome, 'url')}
          placeholder="https://(须过企业白名单)"
          onChange={(v) => {
            set('url', v.trim());
          }}
        />
      )}
      {(kind === 'deny' || kind === 'challenge') && (
        <TextInput
          label="原因(可选)"
          value={field(outcome, 'reason')}
          placeholder="展示给消费者的说明"
          onChange={(v) => {
            set('reason', v);
          }}
        />
      )}
      {kind === 'catalog_item' && (
        <TextInput
          label="兑换品 ID"
          value={field(outcome, 'ref')}
          onChange={(v) => {
            set('ref', v.trim());
          }}
        />
      )}
      {kind === 'price_override' && (
        <div className="grid grid-cols-2 gap-2">
          <TextInput
            label="兑换品 ID"
            value={field(outcome, 'itemId')}
            onChange={(v) => {
              set('itemId', v.trim());
            }}
          />
          <TextInput
            label="积分价"
            type="number"
            value={field(outcome, 'costPoints')}
            onChange={(v) => {
              const n = Number(v);
              set('costPoints', v.trim() === '' || !Number.isFinite(n) ? undefined : n);
            }}
          />
        </div>
      )}
      {kind === 'ai_decide' && (
        <TextInput
          label="提示词引用(可选)"
          value={field(outcome, 'ref')}
          onChange={(v) => {
            set('ref', v.trim());
          }}
        />
      )}
    </div>
  );
}
