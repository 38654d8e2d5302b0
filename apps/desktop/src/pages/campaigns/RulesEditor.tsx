import { Chip } from '@heroui/react';
import type { ReactElement, ReactNode } from 'react';
import type { Segment } from '@/api/catalogue/profiles';
import { DateInput } from '@/components/DateInput';
import { TextInput } from '@/components/Field';
import type { RulesForm } from './rules';

export interface RulesEditorProps {
  form: RulesForm;
  onChange: (form: RulesForm) => void;
  segments: readonly Segment[];
  /** The inventory section, offered at creation only. */
  withInventory?: boolean;
}

function Section({ title, children }: { title: string; children: ReactNode }): ReactElement {
  return (
    <section className="flex flex-col gap-2" aria-label={title}>
      <h4 className="text-sm font-semibold">{title}</h4>
      {children}
    </section>
  );
}

export function RulesEditor({
  form,
  onChange,
  segments,
  withInventory = false,
}: RulesEditorProps): ReactElement {
  const set = (patch: Partial<RulesForm>): void => {
    onChange({ ...form, ...patch });
  };
  const toggleSegment = (id: string): void => {
    set({
      segments: form.segments.includes(id)
        ? form.segments.filter((s) => s !== id)
        : [...form.segments, id],
    });
  };
  const chosen = segments.filter((s) => form.segments.includes(s.id));
  return (
    <div className="flex flex-col gap-4">
      <p className="text-xs text-muted">投放规则均为可选;不填即不限制。</p>
      <Section title="时间窗">
        <div className="grid gap-3 md:grid-cols-2">
          <DateInput
            label="开始日期"
            value={form.start}
            onChange={(v) => {
              set({ start: v });
            }}
          />
          <DateInput
            label="结束日期"
            value={form.end}
            onChange={(v) => {
              set({ end: v });
            }}
          />
          <TextInput
            type="number"
            label="每日起(时)"
            min={0}
            max={23}
            value={form.dayFrom}
            onChange={(v) => {
              set({ dayFrom: v });
            }}
          />
          <TextInput
            type="number"
            label="每日止(时)"
            min={0}
            max={24}
            value={form.dayTo}
            onChange={(v) => {
              set({ dayTo: v });
            }}
          />
        </div>
        <p className="text-xs text-muted">如 9–18 仅工作时段可参与</p>
      </Section>
      <Section title="投放地区">
        <TextInput
          label="允许的 ISO 国家码(逗号分隔,留空=不限)"
          placeholder="如 US, GB, MX"
          value={form.countries}
          onChange={(v) => {
            set({ countries: v });
          }}
        />
      </Section>
      <Section title="目标人群(分群)">
        {segments.length === 0 ? (
          <p className="text-xs text-muted">
            暂无可引用分群;在「分群 / 打标」建分群后可在此圈定人群。
          </p>
        ) : (
          <div className="flex flex-col gap-2">
            <div role="group" aria-label="目标人群分群" className="flex flex-wrap gap-1">
              {segments.map((s) => {
                const on = form.segments.includes(s.id);
                return (
                  <button
                    key={s.id}
                    type="button"
                    aria-pressed={on}
                    className={`rounded-full border px-2 py-0.5 text-xs ${
                      on ? 'border-accent bg-accent-soft text-accent' : 'border-border'
                    }`}
                    onClick={() => {
                      toggleSegment(s.id);
                    }}
                  >
                    {s.name}
                  </button>
                );
              })}
            </div>
            {chosen.length === 0 ? (
              <p className="text-xs text-muted">选择一个或多个分群(留空=全体)</p>
            ) : (
              <div className="flex flex-wrap gap-1">
                {chosen.map((s) => (
                  <Chip key={s.id} size="sm" color="accent" variant="soft">
                    {s.name}
                  </Chip>
                ))}
              </div>
            )}
          </div>
        )}
      </Section>
      <Section title="参与频次上限">
        <div className="grid gap-3 md:grid-cols-2">
          <TextInput
            type="number"
            label="每人累计(空=不限)"
            min={0}
            value={form.perPerson}
            onChange={(v) => {
              set({ perPerson: v });
            }}
          />
          <TextInput
            type="number"
            label="每人每日(空=不限)"
            min={0}
            value={form.perDay}
            onChange={(v) => {
              set({ perDay: v });
            }}
          />
        </div>
      </Section>
      {withInventory && (
        <Section title="库存上限">
          <TextInput
            type="number"
            label="发奖总量(空=不限)"
            min={0}
            value={form.inventory}
            onChange={(v) => {
              set({ inventory: v });
            }}
          />
        </Section>
      )}
    </div>
  );
}
