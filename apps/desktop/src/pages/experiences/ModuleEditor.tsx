import { Button, Label, TextArea, TextField } from '@heroui/react';
import { Plus } from 'lucide-react';
import type { ReactElement, ReactNode } from 'react';
import type { ExperienceNode } from '@/api/catalogue/experiences';
import type { AdUnit } from '@/api/catalogue/monetization';
import type { JsonObject } from '@/api/catalogue/request';
import { Select, TextInput } from '@/components/Field';
import { NumberInput } from '@/components/NumberInput';
import { ToggleSwitch } from '@/components/ToggleSwitch';
import { RowAction } from './icons';
import {
  DISCOUNT_TYPES,
  FIELD_TYPES,
  SECTIONS,
  WARRANTY_PRESETS,
  checkRedirect,
  maxItemsOf,
  shownSections,
} from './modules';

export interface ModuleEditorProps {
  node: ExperienceNode;
  onChange: (props: JsonObject) => void;
  /** The allowlist's domains; null while unknown (not loaded or failed). */
  allow: readonly string[] | null;
  /** The ad units; null while unknown. */
  adUnits: readonly AdUnit[] | null;
}

type Set = (key: string, value: unknown) => void;

function text(props: JsonObject, key: string): string {
  const v = props[key];
  return typeof v === 'string' ? v : v === undefined || v === null ? '' : JSON.stringify(v);
}

function records(value: unknown): JsonObject[] {
  return Array.isArray(value)
    ? value.filter((v): v is JsonObject => typeof v === 'object' && v !== null && !Array.isArray(v))
    : [];
}

function MultiLine(props: {
  label: string;
  value: string;
  rows: number;
  onChange: (v: string) => void;
}): ReactElement {
  return (
    <TextField value={props.value} onChange={props.onChange} className="flex flex-col gap-1">
      <Label>{props.label}</Label>
      <TextArea rows={props.rows} className="font-mono text-xs" />
    </TextField>
  );
}

function Note({ children }: { children: ReactNode }): ReactElement {
  return <p className="text-xs text-muted">{children}</p>;
}

function FieldList({ fields, set }: { fields: JsonObject[]; set: Set }): ReactElement {
  const change = (i: number, patch: JsonObject): void => {
    set(
      'fields',
      fields.map((f, j) => (j === i ? { ...f, ...patch } : f)),
    );
  };
  return (
    <div className="flex flex-col gap-2" role="group" aria-label="表单字段">
      <p className="text-sm font-semibold">表单字段</p>
      {fields.length === 0 && <Note>还没有字段,点下方添加。消费者将填写这些信息。</Note>}
      {fields.map((f, i) => (
        <div key={i} className="flex flex-col gap-2 rounded-lg border border-border p-2">
          <div className="flex items-end gap-2">
            <TextInput
              label="字段标签"
              value={text(f, 'label')}
              placeholder="显示给消费者的标签,如「邮箱」"
              onChange={(v) => {
                change(i, { label: v });
              }}
              className="flex flex-1 flex-col gap-1"
            />
            <RowAction
              action="delete"
              label="删除字段"
              onPress={() => {
                set(
                  'fields',
                  fields.filter((_, j) => j !== i),
                );
              }}
            />
          </div>
          <TextInput
            label="字段名"
            value={text(f, 'name')}
            placeholder="字段名(英文,如 email)"
            onChange={(v) => {
              change(i, { name: v });
            }}
          />
          <Select
            label="字段类型"
            value={text(f, 'type') || 'text'}
            options={FIELD_TYPES}
            onChange={(v) => {
              change(i, { type: v });
            }}
          />
          <ToggleSwitch
            label="必填"
            isSelected={f.required === true}
            onChange={(on) => {
              change(i, { required: on });
            }}
          />
        </div>
      ))}
      <Button
        size="sm"
        variant="secondary"
        onPress={() => {
          set('fields', [...fields, { name: '', label: '', type: 'text' }]);
        }}
      >
        <Plus size={14} aria-hidden="true" />
        添加字段
      </Button>
    </div>
  );
}

function RedirectField({
  props,
  set,
  allow,
}: {
  props: JsonObject;
  set: Set;
  allow: readonly string[] | null;
}): ReactElement {
  const value = text(props, 'success_redirect');
  const check = checkRedirect(value, allow);
  return (
    <div className={check.kind === 'not-allowed' ? 'rounded-lg bg-warning/10 p-2' : ''}>
      <TextInput
        label="提交后跳转 URL(选填)"
        value={value}
        placeholder="https://"
        onChange={(v) => {
          set('success_redirect', v === '' ? undefined : v);
        }}
        error={check.kind === 'not-absolute' ? '需填绝对 URL(https://…)' : null}
        description={
          check.kind === 'not-allowed' ? (
            <span className="text-warning">
              该域名不在扫码目的地白名单,线上提交后将不跳转(可在「白名单」页添加)
            </span>
          ) : (
            '填写后消费者提交表单即自动前往(如产品说明书页 / App 下载页)'
          )
        }
      />
    </div>
  );
}

function FormEditor({
  props,
  set,
  allow,
  warranty,
}: {
  props: JsonObject;
  set: Set;
  allow: readonly string[] | null;
  warranty: boolean;
}): ReactElement {
  const fields = records(props.fields);
  return (
    <>
      <TextInput
        label="标题"
        value={text(props, 'title')}
        onChange={(v) => {
          set('title', v);
        }}
      />
      <TextInput
        label="提交按钮文案"
        value={text(props, 'submitLabel')}
        onChange={(v) => {
          set('submitLabel', v);
        }}
      />
      {warranty && (
        <div className="flex flex-col gap-2">
          <p className="text-sm font-semibold">常用保修字段 · 点击添加</p>
          <div className="flex flex-wrap gap-2">
            {WARRANTY_PRESETS.map((p) => (
              <Button
                key={String(p.name)}
                size="sm"
                variant="secondary"
                isDisabled={fields.some((f) => f.name === p.name)}
                onPress={() => {
                  set('fields', [...fields, { ...p }]);
                }}
              >
                {String(p.label)}
              </Button>
            ))}
          </div>
        </div>
      )}
      <FieldList fields={fields} set={set} />
      <RedirectField props={props} set={set} allow={allow} />
    </>
  );
}

function HubEditor({ props, set }: { props: JsonObject; set: Set }): ReactElement {
  const links = records(props.links);
  const change = (i: number, patch: JsonObject): void => {
    set(
      'links',
      links.map((l, j) => (j === i ? { ...l, ...patch } : l)),
    );
  };
  return (
    <div className="flex flex-col gap-2" role="group" aria-label="链接树">
      <p className="text-sm font-semibold">链接树</p>
      {links.length === 0 && <Note>还没有链接,点下方添加。</Note>}
      {links.map((l, i) => (
        <div key={i} className="flex items-end gap-2">
          <TextInput
            label="链接文案"
            value={text(l, 'label')}
            placeholder="文案"
            onChange={(v) => {
              change(i, { label: v });
            }}
            className="flex w-24 flex-col gap-1"
          />
          <TextInput
            label="链接地址"
            value={text(l, 'url')}
            placeholder="https://"
            onChange={(v) => {
              change(i, { url: v });
            }}
            className="flex flex-1 flex-col gap-1"
          />
          <RowAction
            action="delete"
            label="删除链接"
            onPress={() => {
              set(
                'links',
                links.filter((_, j) => j !== i),
              );
            }}
          />
        </div>
      ))}
      <Button
        size="sm"
        variant="secondary"
        onPress={() => {
          set('links', [...links, { label: '', url: '' }]);
        }}
      >
        <Plus size={14} aria-hidden="true" />
        添加链接
      </Button>
    </div>
  );
}

function SectionsEditor({ props, set }: { props: JsonObject; set: Set }): ReactElement {
  const shown = shownSections(props);
  const labelOf = (k: string): string => SECTIONS.find((s) => s.key === k)?.label ?? k;
  const move = (i: number, d: -1 | 1): void => {
    const to = i + d;
    if (to < 0 || to >= shown.length) return;
    const next = [...shown];
    [next[i], next[to]] = [next[to] ?? '', next[i] ?? ''];
    set('sections', next);
  };
  return (
    <div className="flex flex-col gap-1" role="group" aria-label="展示区块">
      <p className="text-sm font-semibold">展示区块 · 勾选并排序(自上而下渲染)</p>
      {shown.map((k, i) => (
        <div key={k} className="flex items-center gap-2 rounded-lg border border-border px-2 py-1">
          <ToggleSwitch
            label={labelOf(k)}
            isSelected
            onChange={() => {
              set(
                'sections',
                shown.filter((s) => s !== k),
              );
            }}
          />
          <span className="flex-1" />
          <RowAction
            action="up"
            label={`上移 ${labelOf(k)}`}
            isDisabled={i === 0}
            onPress={() => {
              move(i, -1);
            }}
          />
          <RowAction
            action="down"
            label={`下移 ${labelOf(k)}`}
            isDisabled={i === shown.length - 1}
            onPress={() => {
              move(i, 1);
            }}
          />
        </div>
      ))}
      {SECTIONS.filter((s) => !shown.includes(s.key)).map((s) => (
        <div key={s.key} className="rounded-lg border border-dashed border-border px-2 py-1">
          <ToggleSwitch
            label={s.label}
            isSelected={false}
            onChange={() => {
              set('sections', [...shown, s.key]);
            }}
          />
        </div>
      ))}
    </div>
  );
}

function GenericEditor({ props, set }: { props: JsonObject; set: Set }): ReactElement {
  const entries = Object.entries(props);
  if (entries.length === 0) return <Note>该模块无可视化标量属性;复杂结构由专用编辑器维护。</Note>;
  return (
    <>
      {entries.map(([key, value]) => {
        if (typeof value === 'boolean')
          return (
            <Select
              key={key}
              label={key}
              value={value ? 'true' : 'false'}
              options={[
                { value: 'true', label: '是' },
                { value: 'false', label: '否' },
              ]}
              onChange={(v) => {
                set(key, v === 'true');
              }}
            />
          );
        if (typeof value === 'number')
          return (
            <NumberInput
              key={key}
              label={key}
              value={value}
              onChange={(v) => {
                set(key, v);
              }}
            />
          );
        if (typeof value === 'string' || value === null)
          return (
            <TextInput
              key={key}
              label={key}
              value={value ?? ''}
              onChange={(v) => {
                set(key, v);
              }}
            />
          );
        return (
          <Note key={key}>「{key}」为结构化字段,由对应专用编辑器维护(此处不暴露裸 JSON)。</Note>
        );
      })}
    </>
  );
}

export function ModuleEditor({ node, onChange, allow, adUnits }: ModuleEditorProps): ReactElement {
  const props = node.props;
  const set: Set = (key, value) => {
    const next: JsonObject = { ...props };
    if (value === undefined) {
      // eslint-disable-next-line @typescript-eslint/no-dynamic-delete
      delete next[key];
    } else next[key] = value;
    onChange(next);
  };
  const field = (label: string, key: string, placeholder?: string): ReactElement => (
    <TextInput
      label={label}
      value={text(props, key)}
      placeholder={placeholder}
      onChange={(v) => {
        set(key, v);
      }}
    />
  );
  switch (node.type) {
    case 'Text':
      return (
        <MultiLine
          label="文本"
          rows={2}
          value={text(props, 'text')}
          onChange={(v) => {
            set('text', v);
          }}
        />
      );
    case 'Image':
      return (
        <>
          {field('图片 URL', 'src')}
          {field('替代文本', 'alt')}
        </>
      );
    case 'Video':
    case 'Audio':
      return field('媒体 URL', 'src');
    case 'Document':
      return (
        <>
          {field('PDF URL', 'src')}
          {field('按钮文案', 'label')}
        </>
      );
    case 'Link':
    case 'Shopping':
      return (
        <>
          {field('目的地 URL', 'url')}
          {field('按钮文案', 'label')}
        </>
      );
    case 'iFrame':
      return field('嵌入 URL', 'src');
    case 'CustomHtml':
      return (
        <MultiLine
          label="自定义 HTML(将被 sanitize)"
          rows={3}
          value={text(props, 'html')}
          onChange={(v) => {
            set('html', v);
          }}
        />
      );
    case 'Discount':
      return (
        <>
          <Select
            label="优惠类型"
            value={text(props, 'discountType') || 'percent'}
            options={DISCOUNT_TYPES}
            onChange={(v) => {
              set('discountType', v);
            }}
          />
          {field('标题', 'label', '如「会员专属优惠」')}
          {field('奖励说明', 'rewardLabel', '如「下单立享 9 折」')}
          {field('购物 CTA 链接(可选)', 'shopUrl', 'https://你的店铺/…')}
          {field('CTA 按钮文案', 'cta', '去使用')}
          <Note>优惠码由系统发唯一一次性码,消费者打开页面时自动领取。</Note>
        </>
      );
    case 'AccountHub':
      return (
        <>
          {field('标题', 'title', '我的账户')}
          <SectionsEditor props={props} set={set} />
          <Note>数据(积分/等级/订单等)由会员 SDK 实时拉取,页面不存个人信息。</Note>
        </>
      );
    case 'Wishlist':
      return (
        <>
          {field('标题', 'title', '我的心愿单')}
          <ToggleSwitch
            label="允许分享心愿单(生成分享链接)"
            isSelected={props.shareable === true}
            onChange={(on) => {
              set('shareable', on);
            }}
          />
          <TextInput
            label="心愿上限(可选)"
            type="number"
            placeholder="不限"
            value={typeof props.maxItems === 'number' ? String(props.maxItems) : ''}
            onChange={(v) => {
              set('maxItems', maxItemsOf(v));
            }}
          />
        </>
      );
    case 'ReferralPage':
      return (
        <>
          {field('标题', 'title', '推荐有礼')}
          {field('奖励说明', 'rewardLabel', '如「好友下单,双方各得优惠券」')}
          <ToggleSwitch
            label="展示推荐人分享区(专属链接 + 折扣码)"
            isSelected={props.shareable !== false}
            onChange={(on) => {
              set('shareable', on);
            }}
          />
          {field('购物 CTA 链接(可选)', 'shopUrl')}
          {field('CTA 按钮文案', 'shopCta', '立即购买')}
          <Note>推荐链接/折扣码由系统按访客生成,自动完成老带新归因。</Note>
        </>
      );
    case 'Warranty':
    case 'Form':
      return (
        <FormEditor props={props} set={set} allow={allow} warranty={node.type === 'Warranty'} />
      );
    case 'AdSlot': {
      const h = props.min_height;
      return (
        <>
          {adUnits !== null && adUnits.length > 0 ? (
            <Select
              label="广告位"
              placeholder="选择 monetization 广告位"
              value={text(props, 'ad_unit_id')}
              options={adUnits.map((u) => ({
                value: u.id,
                label: `${u.name} · ${u.network || '—'} · ${u.adFormat || '—'}`,
                isDisabled: !u.enabled,
              }))}
              onChange={(v) => {
                set('ad_unit_id', v);
              }}
            />
          ) : (
            field('广告位 ID', 'ad_unit_id', 'mon_ad_units id(未开通变现服务时手输)')
          )}
          <NumberInput
            label="最小高度(px)"
            value={typeof h === 'number' && h !== 0 && Number.isFinite(h) ? h : 90}
            onChange={(v) => {
              set('min_height', v === 0 || !Number.isFinite(v) ? 90 : v);
            }}
          />
          <Note>
            创意由变现服务在隔离 iframe 内渲染;收入记账/分成归
            orvane-monetization,发布时校验广告位归属。
          </Note>
        </>
      );
    }
    case 'Hub':
      return <HubEditor props={props} set={set} />;
    default:
      return <GenericEditor props={props} set={set} />;
  }
}
