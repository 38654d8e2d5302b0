import { Button } from '@heroui/react';
import { useMutation, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import type { ReactElement } from 'react';
import type { TraceStage } from '@/api/catalogue/trace';
import { recordTraceNodeMutation } from '@/api/queries/trace';
import { Select, TextInput } from '@/components/Field';
import type { Notify } from '@/components/notice';
import { TRACE_STAGES } from './describe';

const STAGE_OPTIONS = TRACE_STAGES.map((s) => ({ value: s.key, label: `${s.label}(${s.key})` }));

export interface TraceEntryProps {
  token: string;
  notify: Notify;
}

/** Appends a node; the trace table reloads through the key factory. */
export function TraceEntry({ token, notify }: TraceEntryProps): ReactElement {
  const [stage, setStage] = useState<TraceStage>('raw_material');
  const [note, setNote] = useState('');
  const recording = useMutation(recordTraceNodeMutation(useQueryClient()));

  const record = (): void => {
    const text = note.trim();
    recording.mutate(
      { token, stage, ...(text === '' ? {} : { data: { note: text } }) },
      {
        onSuccess: () => {
          setNote('');
          notify.succeed('已录入溯源节点');
        },
        onError: notify.fail,
      },
    );
  };

  return (
    <div className="flex flex-wrap items-end gap-2">
      <Select
        label="溯源阶段"
        value={stage}
        options={STAGE_OPTIONS}
        onChange={(v) => {
          setStage(v as TraceStage);
        }}
      />
      <TextInput
        className="flex flex-1 flex-col gap-1"
        label="备注(可选)"
        value={note}
        onChange={setNote}
      />
      <Button variant="secondary" isPending={recording.isPending} onPress={record}>
        录节点
      </Button>
    </div>
  );
}
