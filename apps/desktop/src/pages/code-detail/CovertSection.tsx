import { Button, Chip } from '@heroui/react';
import { useMutation } from '@tanstack/react-query';
import { useState } from 'react';
import type { ReactElement } from 'react';
import { assignCovertCodeMutation, verifyCovertCodeMutation } from '@/api/queries/trace';
import { TextInput } from '@/components/Field';
import type { Notify } from '@/components/notice';
import { SecretDialog } from '@/components/SecretDialog';
import { covertText } from './describe';

export function CovertSection({ token, notify }: { token: string; notify: Notify }): ReactElement {
  // Held only while the dialog shows it; never stored anywhere else.
  const [secret, setSecret] = useState<string | null>(null);
  const [covert, setCovert] = useState('');
  const assigning = useMutation(assignCovertCodeMutation());
  const checking = useMutation(verifyCovertCodeMutation());
  const result = checking.data;

  const assign = (): void => {
    assigning.mutate(token, {
      onSuccess: (answer) => {
        setSecret(answer.covert);
        // The secret lives in the dialog only, not in the mutation's state.
        assigning.reset();
      },
      onError: notify.fail,
    });
  };
  const verify = (): void => {
    if (covert.trim() === '') return;
    checking.reset();
    checking.mutate({ token, covert: covert.trim() }, { onError: notify.fail });
  };

  return (
    <section aria-label="暗码(二因子防伪)" className="flex flex-col gap-2">
      <h3 className="font-semibold">暗码(二因子防伪)</h3>
      <p className="text-xs text-muted">为本码签发隐藏暗码;授权方核验暗码判真伪(非公共面)。</p>
      <div>
        <Button size="sm" variant="secondary" isPending={assigning.isPending} onPress={assign}>
          签发暗码
        </Button>
      </div>
      <div className="flex flex-wrap items-end gap-2">
        <TextInput
          className="flex flex-1 flex-col gap-1"
          label="核验暗码"
          value={covert}
          onChange={setCovert}
          onEnter={verify}
        />
        <Button
          size="sm"
          variant="secondary"
          isDisabled={covert.trim() === ''}
          isPending={checking.isPending}
          onPress={verify}
        >
          核验
        </Button>
        {result && (
          <Chip color={result.genuine ? 'success' : 'danger'} role="status">
            {covertText(result)}
          </Chip>
        )}
      </div>
      <SecretDialog
        secret={secret}
        label="暗码已签发"
        warning="只显示这一次"
        hint="暗码只显示这一次,关闭后无法再次查看。请复制并交授权核验方妥善保管。"
        onClose={() => {
          setSecret(null);
        }}
      />
    </section>
  );
}
