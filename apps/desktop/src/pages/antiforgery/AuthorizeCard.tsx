import { Button } from '@heroui/react';
import { useMutation } from '@tanstack/react-query';
import { KeyRound } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import { authorizeChannelMutation } from '@/api/queries/inspection';
import { Select, TextInput } from '@/components/Field';
import { SectionCard } from '@/components/SectionCard';
import { EMPTY_AUTHORIZE_FORM, authorizeRequest, authorizedText, canAuthorize } from './rules';
import type { AuthorizeForm } from './rules';

const SCOPES = [
  { value: 'batch', label: '按批次' },
  { value: 'tokens', label: '按 token 列表' },
];

export function AuthorizeCard({ onError }: { onError: (e: unknown) => void }): ReactElement {
  const [form, setForm] = useState<AuthorizeForm>(EMPTY_AUTHORIZE_FORM);
  const [done, setDone] = useState<string | null>(null);
  const writing = useMutation(authorizeChannelMutation());
  const set = (patch: Partial<AuthorizeForm>): void => {
    setForm({ ...form, ...patch });
  };

  const write = (): void => {
    if (!canAuthorize(form)) return;
    setDone(null);
    writing.mutate(authorizeRequest(form), {
      onSuccess: (answer) => {
        setDone(authorizedText(answer.updated));
        setForm({ ...form, batchId: '', tokens: '' });
      },
      onError,
    });
  };

  return (
    <SectionCard title="渠道授权(窜货/跨区判定真源)" icon={<KeyRound size={18} />}>
      <div className="flex flex-col gap-3">
        <p className="text-sm text-muted">
          为一批码或一组 token 设定「授权渠道 / 授权区域」。此后从非授权渠道/区扫码即触发
          channel_mismatch / region_mismatch 告警。
        </p>
        <div className="grid gap-3 md:grid-cols-2">
          <Select
            label="目标范围"
            value={form.scope}
            options={SCOPES}
            onChange={(v) => {
              set({ scope: v === 'tokens' ? 'tokens' : 'batch' });
            }}
          />
          {form.scope === 'batch' ? (
            <TextInput
              label="批次 batchId"
              value={form.batchId}
              onChange={(v) => {
                set({ batchId: v });
              }}
            />
          ) : (
            <TextInput
              label="token 列表(逗号分隔)"
              value={form.tokens}
              onChange={(v) => {
                set({ tokens: v });
              }}
            />
          )}
          <TextInput
            label="授权渠道(如 amazon-us)"
            value={form.channel}
            onChange={(v) => {
              set({ channel: v });
            }}
          />
          <TextInput
            label="授权区域(如 US)"
            value={form.region}
            onChange={(v) => {
              set({ region: v });
            }}
          />
        </div>
        <div className="flex flex-wrap items-center gap-3">
          <Button
            variant="primary"
            isDisabled={!canAuthorize(form)}
            isPending={writing.isPending}
            onPress={write}
          >
            写入授权
          </Button>
          {done !== null && (
            <p role="status" className="text-sm text-success">
              {done}
            </p>
          )}
        </div>
      </div>
    </SectionCard>
  );
}
