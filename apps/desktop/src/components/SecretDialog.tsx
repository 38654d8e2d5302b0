import { Button, Modal } from '@heroui/react';
import { Copy, TriangleAlert } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import { copyText } from './clipboard';

export interface SecretDialogProps {
  /** The secret to show; the dialog is open while it is set. */
  secret: string | null;
  label?: string;
  warning?: string;
  hint?: string;
  onClose: () => void;
}

/** Shows a freshly issued secret once; only its one button closes it. */
export function SecretDialog({
  secret,
  label,
  warning,
  hint,
  onClose,
}: SecretDialogProps): ReactElement {
  const [copied, setCopied] = useState(false);
  return (
    <Modal.Backdrop
      variant="blur"
      isOpen={secret !== null}
      isDismissable={false}
      isKeyboardDismissDisabled
    >
      <Modal.Container placement="center" size="md">
        <Modal.Dialog>
          <Modal.Header>
            <Modal.Heading>{label ?? '请立即保存'}</Modal.Heading>
          </Modal.Header>
          <Modal.Body className="flex flex-col gap-3">
            <div className="flex items-start gap-2 rounded-lg bg-warning-soft p-3 text-warning-soft-foreground">
              <TriangleAlert size={18} aria-hidden="true" className="mt-0.5 shrink-0" />
              <div className="flex flex-col gap-0.5">
                <p className="font-semibold">{warning ?? '只显示这一次'}</p>
                <p className="text-sm">{hint ?? '关闭后无法再次查看,请先复制并妥善保存。'}</p>
              </div>
            </div>
            <div className="flex items-start gap-2 rounded-lg border border-border p-3">
              <code
                className="flex-1 font-mono text-sm break-all select-all"
                data-testid="secret-value"
              >
                {secret}
              </code>
              <Button
                size="sm"
                variant="ghost"
                isIconOnly
                aria-label={copied ? '已复制' : '复制'}
                onPress={() => {
                  if (secret !== null) void copyText(secret).then(setCopied);
                }}
              >
                <Copy size={14} aria-hidden="true" />
              </Button>
            </div>
          </Modal.Body>
          <Modal.Footer>
            <Button
              variant="primary"
              onPress={() => {
                setCopied(false);
                onClose();
              }}
            >
              我已复制并保存
            </Button>
          </Modal.Footer>
        </Modal.Dialog>
      </Modal.Container>
    </Modal.Backdrop>
  );
}
