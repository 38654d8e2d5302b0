import { Button, Chip } from '@heroui/react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import { assignCovertCode, verifyCovertCode } from '@/api/catalogue/trace';
import type { CovertCheckResult } from '@/api/catalogue/trace';
import { SecretDialog } from '@/components/SecretDialog';
import { covertText } from './describe';

export interface Notify {
  error: (text: string) => void;
  success: (text: string) => void;
}

function message(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

export function CovertSection({ token, notify }: { token: string; notify: Notify }): ReactElement {
  // Held only while the dialog shows it; never stored anywhere else.
  const [secret, setSecret] = useState<string | null>(null);
  const [assigning, setAssigning] = useState(false);
  const [covert, setCovert] = useState('');
  const [checking, setChecking] = useState(false);
  const [result, setResult] = useState<CovertCheckResult | null>(null);

  const assign = async (): Promise<void> => {
    setAssigning(true);
    try {
      setSecret((await assignCovertCode(token)).covert);
    } catch (e) {
      notify.error(message(e));
    } finally {
      setAssigning(false);
    }
  };
  const verify = async (): Promise<void> => {
    if (covert.trim() === '') return;
    setChecking(true);
    setResult(null);
    try {
      setResult(await verifyCovertCode(token, covert.trim()));
    } catch (e) {
      notify.error(message(e));
    } finally {
      setChecking(false);
    }
  };

  return (
    <section aria-label="暗码(二因子防伪)" className="flex flex-col gap-2">
      <h3 className="font-semibold">暗码(二因子防伪)</h3>
      <p className="text-xs text-muted">为本码签发隐藏暗码;授权方核验暗码判真伪(非公共面)。</p>
      <div>
        <Button size="sm" variant="secondary" isPending={assigning} onPress={() => void assign()}>
          签发暗码
        </Button>
      </div>
      <div className="flex flex-wrap items-end gap-2">
        <label className="flex flex-1 flex-col gap-1 text-sm font-medium">
          核验暗码
          <input
            className="rounded-lg border border-border bg-field-background px-3 py-2 text-sm"
            value={covert}
            autoComplete="off"
            onChange={(e) => {
              setCovert(e.target.value);
            }}
            onKeyDown={(e) => {
              if (e.key === 'Enter' && !e.nativeEvent.isComposing) void verify();
            }}
          />
        </label>
        <Button
          size="sm"
          variant="secondary"
          isDisabled={covert.trim() === ''}
          isPending={checking}
          onPress={() => void verify()}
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
