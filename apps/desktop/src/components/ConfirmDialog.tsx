import { Button, Input, Label, Modal, TextField } from '@heroui/react';
import { useEffect, useRef } from 'react';
import type { ReactElement } from 'react';
import type { ConfirmAnswer, ConfirmOptions } from './confirm';

const CONFIRM_VARIANT = { primary: 'primary', danger: 'danger', warning: 'primary' } as const;

export interface ConfirmDialogProps {
  /** The question asked, or null when none is open. */
  options: ConfirmOptions | null;
  scheme: ConfirmOptions['scheme'];
  reason: string;
  setReason: (reason: string) => void;
  settle: (answer: ConfirmAnswer) => void;
}

/** The dialog of ConfirmProvider; loaded when the first question is asked. */
export default function ConfirmDialog({
  options,
  scheme,
  reason,
  setReason,
  settle,
}: ConfirmDialogProps): ReactElement {
  const reasonField = useRef<HTMLInputElement>(null);
  const trimmed = reason.trim();
  const blocked = options?.reasonRequired === true && trimmed === '';
  const tone = options?.tone ?? 'primary';

  // The dialog focuses itself when it opens; the reason field takes over after.
  useEffect(() => {
    if (!options?.reasonRequired) return;
    const timer = window.setTimeout(() => reasonField.current?.focus(), 0);
    return () => {
      window.clearTimeout(timer);
    };
  }, [options]);

  return (
    <Modal.Backdrop
      variant="blur"
      className={scheme === 'dark' ? 'dark' : undefined}
      isOpen={options !== null}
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
                  className={tone === 'warning' ? 'bg-warning text-warning-foreground' : undefined}
                >
                  {options.confirmText ?? '确认'}
                </Button>
              </Modal.Footer>
            </form>
          )}
        </Modal.Dialog>
      </Modal.Container>
    </Modal.Backdrop>
  );
}
