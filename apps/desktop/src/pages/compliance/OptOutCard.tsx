import { Button } from '@heroui/react';
import { UserX } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import { optOut } from '@/api/catalogue/compliance';
import { SectionCard } from '@/components/SectionCard';
import { CONTROL } from './fields';
import { message } from './notify';
import { canOptOut } from './suppression';

export interface OptOutCardProps {
  /** After identifiers were added, so the list can be reloaded. */
  onAdded: () => void;
  onError: (text: string) => void;
}

export function OptOutCard({ onAdded, onError }: OptOutCardProps): ReactElement {
  const [email, setEmail] = useState('');
  const [phone, setPhone] = useState('');
  const [reason, setReason] = useState('');
  const [busy, setBusy] = useState(false);
  const [done, setDone] = useState<string | null>(null);
  const ready = canOptOut(email, phone) && !busy;

  const submit = async (): Promise<void> => {
    if (!ready) return;
    setBusy(true);
    setDone(null);
    try {
      const { suppressed } = await optOut({ email, phone, reason });
      setDone(`已退订 ${String(suppressed)} 个标识(此后回灌/触达将跳过)`);
      setEmail('');
      setPhone('');
      onAdded();
    } catch (e) {
      onError(message(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <SectionCard title="代客退订" icon={<UserX size={18} />}>
      <form
        className="flex flex-col gap-3"
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <p className="text-sm text-muted">客服处理退订请求:填邮箱或手机即加入抑制名单。</p>
        <label className="flex flex-col gap-1 text-sm font-medium">
          邮箱
          <input
            className={CONTROL}
            type="text"
            inputMode="email"
            autoComplete="off"
            value={email}
            onChange={(e) => {
              setEmail(e.target.value);
            }}
          />
        </label>
        <label className="flex flex-col gap-1 text-sm font-medium">
          手机
          <input
            className={CONTROL}
            type="text"
            inputMode="tel"
            autoComplete="off"
            value={phone}
            onChange={(e) => {
              setPhone(e.target.value);
            }}
          />
        </label>
        <label className="flex flex-col gap-1 text-sm font-medium">
          原因(可选)
          <input
            className={CONTROL}
            type="text"
            autoComplete="off"
            value={reason}
            onChange={(e) => {
              setReason(e.target.value);
            }}
          />
        </label>
        <div className="flex flex-wrap items-center gap-3">
          <Button
            type="submit"
            variant="primary"
            isDisabled={!canOptOut(email, phone)}
            isPending={busy}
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
