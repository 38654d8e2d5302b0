import { Button } from '@heroui/react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import { recordTraceNode } from '@/api/catalogue/trace';
import type { TraceStage } from '@/api/catalogue/trace';
import type { Notify } from './CovertSection';
import { TRACE_STAGES } from './describe';

const CONTROL = 'rounded-lg border border-border bg-field-background px-3 py-2 text-sm';

export interface TraceEntryProps {
  token: string;
  notify: Notify;
  onRecorded: () => void;
}

export function TraceEntry({ token, notify, onRecorded }: TraceEntryProps): ReactElement {
  const [stage, setStage] = useState<TraceStage>('raw_material');
  const [note, setNote] = useState('');
  const [busy, setBusy] = useState(false);

  const record = async (): Promise<void> => {
    setBusy(true);
    try {
      const text = note.trim();
      await recordTraceNode({ token, stage, ...(text === '' ? {} : { data: { note: text } }) });
      onRecorded();
      setNote('');
      notify.success('已录入溯源节点');
    } catch (e) {
      notify.error(e instanceof Error ? e.message : String(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="flex flex-wrap items-end gap-2">
      <label className="flex flex-col gap-1 text-sm font-medium">
        阶段
        <select
          aria-label="溯源阶段"
          className={CONTROL}
          value={stage}
          onChange={(e) => {
            setStage(e.target.value as TraceStage);
          }}
        >
          {TRACE_STAGES.map((s) => (
            <option key={s.key} value={s.key}>
              {`${s.label}(${s.key})`}
            </option>
          ))}
        </select>
      </label>
      <label className="flex flex-1 flex-col gap-1 text-sm font-medium">
        备注(可选)
        <input
          className={CONTROL}
          value={note}
          onChange={(e) => {
            setNote(e.target.value);
          }}
        />
      </label>
      <Button variant="secondary" isPending={busy} onPress={() => void record()}>
        录节点
      </Button>
    </div>
  );
}
