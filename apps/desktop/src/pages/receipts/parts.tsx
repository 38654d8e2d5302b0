import { Button, Chip, Disclosure, ProgressBar, ProgressCircle } from '@heroui/react';
import type { ReactElement } from 'react';
import type { Receipt } from '@/api/catalogue/receipts';
import { formatDateTime } from '@/components/format';
import {
  OPEN_FIELDS,
  parsedFields,
  receiptTrail,
  riskTone,
  score,
  statusInfo,
  trailText,
} from './receipts';

export function StatusChip({ status }: { status: string }): ReactElement {
  const info = statusInfo(status);
  return (
    <Chip size="sm" color={info.tone} variant="soft">
      {info.label}
    </Chip>
  );
}

/** The small gauge of the tables, "—" without a score. */
export function RiskGauge({ receipt }: { receipt: Receipt }): ReactElement {
  const value = score(receipt);
  if (value === undefined) return <span className="text-muted">—</span>;
  return (
    <span className="inline-flex items-center gap-1">
      <ProgressCircle
        aria-label={`风险分 ${String(value)}`}
        value={value}
        maxValue={100}
        color={riskTone(value)}
        size="sm"
      >
        <ProgressCircle.Track>
          <ProgressCircle.TrackCircle />
          <ProgressCircle.FillCircle />
        </ProgressCircle.Track>
      </ProgressCircle>
      <span className="font-mono text-xs">{value}</span>
    </span>
  );
}

/** The bar of the lookup and the drawer. */
export function RiskBar({ receipt }: { receipt: Receipt }): ReactElement {
  const value = score(receipt);
  return (
    <div className="flex flex-col gap-1">
      <div className="flex justify-between text-sm">
        <span>反欺诈风险分</span>
        <span className="font-mono">{value === undefined ? '—' : `${String(value)}/100`}</span>
      </div>
      <ProgressBar
        aria-label="反欺诈风险分"
        value={value ?? 0}
        maxValue={100}
        color={riskTone(value)}
        size="sm"
      >
        <ProgressBar.Track>
          <ProgressBar.Fill />
        </ProgressBar.Track>
      </ProgressBar>
    </div>
  );
}

export function ParsedFields({ receipt }: { receipt: Receipt }): ReactElement {
  const fields = parsedFields(receipt);
  if (fields.length === 0) return <p className="text-sm text-muted">无解析字段</p>;
  const list = (
    <dl className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-1 text-sm">
      {fields.map(([name, value]) => (
        <div key={name} className="contents">
          <dt className="font-mono text-muted">{name}</dt>
          <dd className="break-all">{value}</dd>
        </div>
      ))}
    </dl>
  );
  if (fields.length <= OPEN_FIELDS) return list;
  return (
    <Disclosure defaultExpanded>
      <Disclosure.Heading>
        <Button slot="trigger" variant="ghost" size="sm">
          {`解析字段(${String(fields.length)})`}
          <Disclosure.Indicator />
        </Button>
      </Disclosure.Heading>
      <Disclosure.Content>
        <Disclosure.Body>{list}</Disclosure.Body>
      </Disclosure.Content>
    </Disclosure>
  );
}

export interface ReviewButtonsProps {
  receipt: Receipt;
  /** The decision of this receipt is running. */
  deciding: boolean;
  /** Another decision is running. */
  locked: boolean;
  long?: boolean;
  onDecide: (receipt: Receipt, decision: 'approve' | 'reject') => void;
}

export function ReviewButtons({
  receipt,
  deciding,
  locked,
  long = false,
  onDecide,
}: ReviewButtonsProps): ReactElement {
  return (
    <span className="flex gap-1">
      <Button
        size="sm"
        isPending={deciding}
        isDisabled={locked && !deciding}
        aria-label={long ? '通过(发奖+回灌)' : `通过 ${receipt.id}`}
        onPress={() => {
          onDecide(receipt, 'approve');
        }}
      >
        {long ? '通过(发奖+回灌)' : '通过'}
      </Button>
      <Button
        size="sm"
        variant="danger-soft"
        isDisabled={deciding || locked}
        aria-label={long ? '驳回' : `驳回 ${receipt.id}`}
        onPress={() => {
          onDecide(receipt, 'reject');
        }}
      >
        驳回
      </Button>
    </span>
  );
}

/** "处理轨迹": every step recorded on the receipt, oldest first. */
export function ReceiptTrail({
  receipt,
  loading = false,
}: {
  receipt: Receipt | undefined;
  loading?: boolean;
}): ReactElement {
  const steps = receipt ? receiptTrail(receipt) : [];
  return (
    <section className="flex flex-col gap-2">
      <h3 className="text-sm font-semibold">处理轨迹</h3>
      {steps.length === 0 ? (
        <p className="text-sm text-muted">{loading ? '加载轨迹…' : '无记录'}</p>
      ) : (
        <ol aria-label="处理轨迹" className="flex flex-col gap-1 text-sm">
          {steps.map((step, i) => (
            <li key={`${step.action}-${String(i)}`} className="flex justify-between gap-3">
              <span>{trailText(step)}</span>
              <span className="shrink-0 text-xs text-muted">
                {[step.actor, formatDateTime(step.ts)].filter(Boolean).join(' · ')}
              </span>
            </li>
          ))}
        </ol>
      )}
    </section>
  );
}
