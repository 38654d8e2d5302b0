import { Button } from '@heroui/react';
import { ShieldCheck, Sparkles } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import type { CodeSegment } from '@/api/catalogue/codes';
import { SectionCard } from '@/components/SectionCard';
import { StatTile } from '@/components/StatTile';
import { formatNumber } from '@/components/format';
import { Select, TextInput } from '@/components/Field';
import {
  MAX_QUANTITY,
  PRESETS,
  PURPOSES,
  canIssue,
  issueCaption,
  prefixHint,
  typedPrefix,
  withPreset,
} from './form';
import type { IssueForm, PurposeKey } from './form';
import type { DomainChoice } from '@/components/scanDomains';

const PURPOSE_HELP =
  '决定每个码代表什么:「一物一码」每件唯一、可防伪与溯源;「一品一码/多品一码」按商品或组共用;「直链」扫码跳网页。选好后,生成时会自动把这批码关联到你填的商品。技术上对应 resolution_type。';
const REF_DESCRIPTION = '这批码都会指向该商品;被消费者激活后不可再改,确保一物一档。';
const URL_WARNING =
  '为防止被人改成钓鱼网址,跳转链接需先在「路由」页把目标网址加入白名单。这里会先生成空白码,随后去路由页设置即可。';
export const STRENGTH = '高 · 14 位防猜码';
const STRENGTH_TIP =
  '系统固定:80-bit 域宽、码长 14 位,容量约 1.2 万亿亿个,无法被猜出或撞库。码一旦印出不可改容量,故此项不可调。';

export interface IssueFormCardProps {
  form: IssueForm;
  onChange: (next: IssueForm) => void;
  segments: readonly CodeSegment[];
  domains: readonly DomainChoice[];
  domain: string;
  onDomainChange: (domain: string) => void;
  running: boolean;
  onIssue: () => void;
  onManageSegments: () => void;
}

function segmentOption(s: CodeSegment): { value: string; label: string } {
  return {
    value: s.prefix,
    label: `${s.prefix} · ${s.name || '未命名号段'} · 已发 ${formatNumber(s.issuedCount)}`,
  };
}

export function IssueFormCard(props: IssueFormCardProps): ReactElement {
  const { form, onChange, running } = props;
  const [help, setHelp] = useState(false);
  const set = (patch: Partial<IssueForm>): void => {
    onChange({ ...form, ...patch });
  };
  const open = props.segments.filter((s) => s.status !== 'archived');
  const enabled = canIssue(form, running);

  return (
    <SectionCard title="发一批码" icon={<Sparkles size={18} />} accent>
      <div className="flex flex-col gap-4">
        <fieldset className="flex flex-col gap-2">
          <legend className="flex items-center gap-2 text-sm font-medium">
            用途
            <button
              type="button"
              className="text-xs text-accent underline"
              aria-expanded={help}
              onClick={() => {
                setHelp((h) => !h);
              }}
            >
              怎么选?
            </button>
          </legend>
          {help && <p className="text-xs text-muted">{PURPOSE_HELP}</p>}
          <div
            className="grid grid-cols-2 gap-2 md:grid-cols-5"
            role="radiogroup"
            aria-label="用途"
          >
            {PURPOSES.map((p) => (
              <label
                key={p.key}
                className={`flex cursor-pointer flex-col gap-0.5 rounded-lg border p-2 text-sm ${
                  form.purpose === p.key ? 'border-accent bg-accent/10' : 'border-border'
                }`}
              >
                <span className="flex items-center gap-1.5 font-medium">
                  <input
                    type="radio"
                    name="issue-purpose"
                    value={p.key}
                    checked={form.purpose === p.key}
                    onChange={() => {
                      set({ purpose: p.key });
                    }}
                  />
                  {p.label}
                </span>
                <span className="text-xs text-muted">{p.description}</span>
              </label>
            ))}
          </div>
          <div className="flex flex-wrap items-center gap-2 text-sm">
            <span className="text-muted">套用预设:</span>
            {PRESETS.map((preset) => (
              <Button
                key={preset.key}
                size="sm"
                variant="secondary"
                onPress={() => {
                  onChange(withPreset(form, preset));
                }}
              >
                {preset.label}
              </Button>
            ))}
          </div>
        </fieldset>

        <div className="grid gap-3 md:grid-cols-2">
          {form.newSegment ? (
            <>
              <TextInput
                label="新号段前缀(2 位字母/数字)"
                value={form.newPrefix}
                error={prefixHint(form.newPrefix)}
                onChange={(v) => {
                  set({ newPrefix: typedPrefix(v) });
                }}
              />
              <TextInput
                label="号段名称(可选)"
                placeholder="如 一物一码主段"
                value={form.newName}
                onChange={(v) => {
                  set({ newName: v });
                }}
              />
            </>
          ) : (
            <Select
              label="号段(分组前缀)"
              description="给不同产品线分组管理的码前缀;同批用同一号段即可。"
              value={form.segment}
              options={open.map(segmentOption)}
              placeholder={open.length === 0 ? '暂无号段,请新建' : '选择号段'}
              isDisabled={open.length === 0}
              onChange={(v) => {
                set({ segment: v });
              }}
            />
          )}
          <div className="flex items-end gap-2">
            <Button
              size="sm"
              variant="secondary"
              onPress={() => {
                set({ newSegment: !form.newSegment, newPrefix: '', newName: '' });
              }}
            >
              {form.newSegment ? '选择已有号段' : '新建号段'}
            </Button>
            {!form.newSegment && props.segments.length > 0 && (
              <Button size="sm" variant="tertiary" onPress={props.onManageSegments}>
                管理号段
              </Button>
            )}
          </div>
        </div>

        <PurposeField form={form} onChange={set} />

        <div className="grid gap-3 md:grid-cols-3">
          <TextInput
            label="数量"
            type="number"
            min={1}
            max={MAX_QUANTITY}
            value={form.quantity}
            onChange={(v) => {
              set({ quantity: v });
            }}
          />
          <TextInput
            label="批次名(可选)"
            placeholder="如 2026 春季首发"
            value={form.label}
            onChange={(v) => {
              set({ label: v });
            }}
          />
          <TextInput
            label="备注(可选)"
            value={form.note}
            onChange={(v) => {
              set({ note: v });
            }}
          />
        </div>

        <div className="grid gap-3 md:grid-cols-2">
          <Select
            label="扫码访问域名"
            description="印在码上、消费者扫码后先到达的域名(可换成你的品牌域名)。"
            value={props.domain}
            options={props.domains.map((d) => ({ value: d.hostname, label: d.label }))}
            onChange={props.onDomainChange}
          />
          <div title={STRENGTH_TIP}>
            <StatTile
              label="防伪强度(系统设定)"
              icon={<ShieldCheck size={14} />}
              value={STRENGTH}
            />
          </div>
        </div>

        <div className="flex flex-wrap items-center gap-2">
          <Button
            variant="primary"
            isDisabled={!enabled}
            isPending={running}
            onPress={props.onIssue}
          >
            {issueCaption(form.purpose)}
          </Button>
          <span className="text-xs text-muted"> 系统自动防重复生成,可放心点击</span>
        </div>
      </div>
    </SectionCard>
  );
}

function PurposeField({
  form,
  onChange,
}: {
  form: IssueForm;
  onChange: (patch: Partial<IssueForm>) => void;
}): ReactElement | null {
  const refLabels: Record<Exclude<PurposeKey, 'url' | 'blank'>, string> = {
    sku: 'SKU 编号',
    group: '组标识',
    item: '件标识(SKU/ASIN/序列等)',
  };
  if (form.purpose === 'blank') return null;
  if (form.purpose === 'url') {
    return (
      <div className="flex flex-col gap-2">
        <TextInput
          label="目的链接(直链)"
          type="url"
          placeholder="https://…"
          value={form.link}
          onChange={(v) => {
            onChange({ link: v });
          }}
        />
        <p className="rounded-lg bg-warning/10 p-2 text-xs text-warning" role="note">
          {URL_WARNING}
        </p>
      </div>
    );
  }
  return (
    <TextInput
      label={refLabels[form.purpose]}
      placeholder={form.purpose === 'sku' ? '如 SKU-AB-123' : '目标引用 ref'}
      description={REF_DESCRIPTION}
      value={form.ref}
      onChange={(v) => {
        onChange({ ref: v });
      }}
    />
  );
}
