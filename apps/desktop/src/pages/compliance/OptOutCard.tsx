import { Button } from '@heroui/react';
import { useMutation, useQueryClient } from '@tanstack/react-query';
import { UserX } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import { optOutMutation } from '@/api/queries/compliance';
import { TextInput } from '@/components/Field';
import type { Notify } from '@/components/notice';
import { SectionCard } from '@/components/SectionCard';
import { canOptOut } from './suppression';

export interface OptOutCardProps {
  /** Where a refusal is reported. */
  notify: Notify;
}

export function OptOutCard({ notify }: OptOutCardProps): ReactElement {
  const [email, setEmail] = useState('');
  const [phone, setPhone] = useState('');
  const [reason, setReason] = useState('');
  const [done, setDone] = useState<string | null>(null);
  const adding = useMutation(optOutMutation(useQueryClient()));
  const ready = canOptOut(email, phone) && !adding.isPending;

  const submit = (): void => {
    if (!ready) return;
    setDone(null);
    adding.mutate(
      { email, phone, reason },
      {
        onSuccess: ({ suppressed }) => {
          setDone(`已退订 ${String(suppressed)} 个标识(此后回灌/触达将跳过)`);
          setEmail('');
          setPhone('');
        },
        onError: notify.fail,
      },
    );
  };

  return (
    <SectionCard title="代客退订" icon={<UserX size={18} />}>
      <form
        className="flex flex-col gap-3"
        onSubmit={(e) => {
          e.preventDefault();
          submit();
        }}
      >
        <p className="text-sm text-muted">客服处理退订请求:填邮箱或手机即加入抑制名单。</p>
        <TextInput label="邮箱" value={email} onChange={setEmail} />
        <TextInput label="手机" value={phone} onChange={setPhone} />
        <TextInput label="原因(可选)" value={reason} onChange={setReason} />
        <div className="flex flex-wrap items-center gap-3">
          <Button
            type="submit"
            variant="primary"
            isDisabled={!canOptOut(email, phone)}
            isPending={adding.isPending}
          >
            加入抑制名单
          </Button>
          {done !== null && (
            <p role="status" className="text-sm text-success">
              {done}
            </p>
          )}
        </div>
      </form>
    </SectionCard>
  );
}
