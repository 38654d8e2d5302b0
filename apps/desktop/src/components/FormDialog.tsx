import { Button, Modal } from '@heroui/react';
import type { ReactElement, ReactNode } from 'react';

export interface FormDialogProps {
  isOpen: boolean;
  title: string;
  children: ReactNode;
  /** The failure of the last submission, shown inside the dialog. */
  error?: string | null;
  submitText: string;
  cancelText?: string;
  busy?: boolean;
  submitDisabled?: boolean;
  tone?: 'primary' | 'danger';
  size?: 'sm' | 'md' | 'lg';
  onSubmit: () => void;
  onCancel: () => void;
}

/** An in-page dialog holding a small form; it stays open until the caller closes it. */
export function FormDialog(props: FormDialogProps): ReactElement {
  const { isOpen, title, children, error, submitText, cancelText = '取消' } = props;
  const { busy = false, submitDisabled = false, tone = 'primary', size = 'md' } = props;
  return (
    <Modal.Backdrop
      variant="blur"
      isOpen={isOpen}
      onOpenChange={(open) => {
        if (!open && !busy) props.onCancel();
      }}
    >
      <Modal.Container placement="center" size={size}>
        <Modal.Dialog>
          {isOpen && (
            <form
              noValidate
              onSubmit={(e) => {
                e.preventDefault();
                if (!busy && !submitDisabled) props.onSubmit();
              }}
            >
              <Modal.Header>
                <Modal.Heading>{title}</Modal.Heading>
              </Modal.Header>
              <Modal.Body className="flex max-h-[60vh] flex-col gap-3 overflow-auto">
                {children}
                {error && (
                  <p role="alert" className="text-sm text-danger">
                    {error}
                  </p>
                )}
              </Modal.Body>
              <Modal.Footer>
                <Button variant="tertiary" isDisabled={busy} onPress={props.onCancel}>
                  {cancelText}
                </Button>
                <Button
                  type="submit"
                  variant={tone === 'danger' ? 'danger' : 'primary'}
                  isDisabled={busy || submitDisabled}
                >
                  {submitText}
                </Button>
              </Modal.Footer>
            </form>
          )}
        </Modal.Dialog>
      </Modal.Container>
    </Modal.Backdrop>
  );
}
