import { Button, Input, Label, Modal, TextField } from '@heroui/react';
import { useCallback, useEffect, useRef, useState } from 'react';
import type { Context, ReactElement, ReactNode } from 'react';
import { ConfirmContext } from './confirm';
import type { ConfirmAnswer, ConfirmFn, ConfirmOptions } from './confirm';

interface Pending {
  options: ConfirmOptions;
  resolve: (answer: ConfirmAnswer) => void;
}

const CONFIRM_VARIANT = { primary: 'primary', danger: 'danger', warning: 'primary' } as const;

export interface ConfirmProviderProps {
  children: ReactNode;
  /** Which confirm this provides; the page confirm by default. */
  context?: Context<ConfirmFn | null>;
}

export function ConfirmProvider({
  children,
  context: Provided = ConfirmContext,
}: ConfirmProviderProps): ReactElement {
  const [pending, setPending] = useState<Pending | null>(null);
  const [reason, setReason] = useState('');
  // Kept after the answer, so a closing dialog does not change colour.
  const [scheme, setScheme] = useState<ConfirmOptions['scheme']>();
  const current = useRef<Pending | null>(null);
  const reasonField = useRef<HTMLInputElement>(null);

  const settle = useCallback((answer: ConfirmAnswer) => {
    const p = current.current;
    current.current = null;
    setPending(null);
    p?.resolve(answer);
  }, []);

  // A question left open when its page goes away counts as cancelled.
  useEffect(
    () => () => {
      current.current?.resolve(false);
      current.current = null;
    },
    [],
  );

  // The dialog focuses itself when it opens; the reason field takes over after.
  useEffect(() => {
    if (!pending?.options.reasonRequired) return;
    const timer = window.setTimeout(() => reasonField.current?.focus(), 0);
    return () => {
      window.clearTimeout(timer);
    };
  }, [pending]);

  const confirm = useCallback(
    (options: ConfirmOptions) =>
      new Promise<ConfirmAnswer>((resolve) => {
        // A second question replaces the first, which counts as cancelled.
        current.current?.resolve(false);
        const next = { options, resolve };
        current.current = next;
        setReason('');
        setScheme(options.scheme);
        setPending(next);
      }),
    [],
  );

  const options = pending?.options;
  const trimmed = reason.trim();
  const blocked = options?.reasonRequired === true && trimmed === '';
  const tone = options?.tone ?? 'primary';

  return (
    <Provided value={confirm}>
      {children}
      <Modal.Backdrop
        variant="blur"
        className={scheme === 'dark' ? 'dark' : undefined}
        isOpen={pending !== null}
        onOpenChange={(open) => {
          if (!open) settle(false);
        }}
      >
        <Modal.Container placement="center" size="sm">
          <Modal.Dialog>
            {options && (
              <form
                onSubmit={(e) => {
                  e.preventDefault();
                  if (!blocked) settle(trimmed ? { reason: trimmed } : {});
                }}
              >
                <Modal.Header>
                  <Modal.Heading>{options.title}</Modal.Heading>
                </Modal.Header>
                <Modal.Body className="flex flex-col gap-3">
                  {options.body !== undefined &&
                    (typeof options.body === 'string' ? (
                      <p className="text-sm">{options.body}</p>
                    ) : (
                      options.body
                    ))}
                  {options.reasonRequired && (
                    <TextField
                      value={reason}
                      onChange={setReason}
                      isRequired
                      className="flex flex-col gap-1"
                    >
                      <Label>{options.reasonLabel ?? '原因'}</Label>
                      <Input placeholder="请填写原因" ref={reasonField} />
                    </TextField>
                  )}
                </Modal.Body>
                <Modal.Footer>
                  <Button
                    variant="tertiary"
                    onPress={() => {
                      settle(false);
                    }}
                  >
                    {options.cancelText ?? '取消'}
                  </Button>
                  <Button
                    type="submit"
                    variant={CONFIRM_VARIANT[tone]}
                    isDisabled={blocked}
                    className={
                      tone === 'warning' ? 'bg-warning text-warning-foreground' : undefined
                    }
                  >
                    {options.confirmText ?? '确认'}
                  </Button>
                </Modal.Footer>
              </form>
            )}
          </Modal.Dialog>
        </Modal.Container>
      </Modal.Backdrop>
    </Provided>
  );
}
