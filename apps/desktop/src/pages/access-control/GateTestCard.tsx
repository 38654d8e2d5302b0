import { Button, Chip } from '@heroui/react';
import { Ban, FlaskConical, ShieldAlert, ShieldCheck } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import type { GateDecision } from '@/api/catalogue/routing';
import { TextInput } from '@/components/Field';
import { SectionCard } from '@/components/SectionCard';
import { formatValue } from '@/components/format';
import { INITIAL_TEST, decisionView } from './gate';
import type { TestFields } from './gate';

export interface GateTestCardProps {
  onTest: (fields: TestFields) => void;
  testing: boolean;
  decision: GateDecision | undefined;
}

const BOX: Record<string, string> = {
  success: 'bg-success-soft text-success-soft-foreground',
  danger: 'bg-danger-soft text-danger-soft-foreground',
  warning: 'bg-warning-soft text-warning-soft-foreground',
  default: 'bg-default text-default-foreground',
  accent: 'bg-accent-soft text-accent-soft-foreground',
};

function Decision({ decision }: { decision: GateDecision }): ReactElement {
  const view = decisionView(decision.outcome.kind);
  const Icon = view.shield ? ShieldCheck : view.color === 'danger' ? Ban : ShieldAlert;
  const dims = Object.entries(decision.dims ?? {});
  return (
    <div className="flex flex-col gap-2" aria-label="判定结果" role="region">
      <div className={`flex flex-col gap-1 rounded-lg p-3 ${BOX[view.color] ?? ''}`}>
        <div className="flex flex-wrap items-center gap-2">
          <Icon size={18} aria-hidden="true" />
          <span className="font-semibold">{view.label}</span>
          <Chip size="sm" variant="secondary">
            {decision.matchedRuleId ? `命中 ${decision.matchedRuleId}` : '兜底放行'}
          </Chip>
        </div>
        {decision.outcome.reason && <p className="text-sm">{`原因:${decision.outcome.reason}`}</p>}
        {decision.outcome.url && (
          <p className="break-all text-sm">{`去向:斗篷跳转 → ${decision.outcome.url}`}</p>
        )}
      </div>
      <hr className="border-border" />
      <div className="flex flex-wrap gap-1">
        {dims.map(([k, v]) => (
          <Chip key={k} size="sm" variant="secondary">
            {`${k}=${formatValue(v)}`}
          </Chip>
        ))}
      </div>
    </div>
  );
}

export function GateTestCard({ onTest, testing, decision }: GateTestCardProps): ReactElement {
  const [fields, setFields] = useState<TestFields>(INITIAL_TEST);
  const field = (key: keyof TestFields) => (value: string) => {
    setFields({ ...fields, [key]: value });
  };
  return (
    <SectionCard title="测试访客" icon={<FlaskConical size={18} />}>
      <div className="flex flex-col gap-3">
        <p className="text-xs text-muted">
          填入一个访客信号,预览门禁会放行 / 拒绝 / 挑战 —— 与线上边缘同一套内核判定。
        </p>
        <div className="grid gap-2 md:grid-cols-2">
          <TextInput label="IP" value={fields.ip} placeholder="1.2.3.4" onChange={field('ip')} />
          <TextInput
            label="国家(ISO)"
            value={fields.country}
            placeholder="US"
            onChange={field('country')}
          />
          <TextInput
            label="IP 时区"
            value={fields.timezone}
            placeholder="America/New_York"
            onChange={field('timezone')}
          />
          <TextInput
            label="客户端时区"
            value={fields.userTimezone}
            placeholder="America/Los_Angeles"
            onChange={field('userTimezone')}
          />
          <TextInput
            label="访问次数"
            type="number"
            min={1}
            value={fields.visitCount}
            onChange={field('visitCount')}
          />
          <TextInput
            label="订单号"
            value={fields.orderId}
            placeholder="留空=无订单"
            onChange={field('orderId')}
          />
        </div>
        <TextInput
          label="User-Agent"
          value={fields.userAgent}
          placeholder="Mozilla/5.0 …(留空=未知)"
          onChange={field('userAgent')}
        />
        <div>
          <Button
            variant="primary"
            isPending={testing}
            onPress={() => {
              onTest(fields);
            }}
          >
            模拟判定
          </Button>
        </div>
        {decision && <Decision decision={decision} />}
      </div>
    </SectionCard>
  );
}
