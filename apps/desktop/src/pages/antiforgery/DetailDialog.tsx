import { Button, Modal } from '@heroui/react';
import type { ReactElement } from 'react';

export interface Detail {
  title: string;
  text: string;
}

export interface DetailDialogProps {
  detail: Detail | null;
  onClose: () => void;
}

/** One row's detail: its title in mono type over the text, line breaks kept. */
export function DetailDialog({ detail, onClose }: DetailDialogProps): ReactElement {
  return (
    <Modal.Backdrop
      isOpen={detail !== null}
      onOpenChange={(open) => {
        if (!open) onClose();
      }}
    >
      <Modal.Container placement="center" size="md">
        <Modal.Dialog>
          {detail && (
            <>
              <Modal.Header className="flex flex-col items-start gap-1">
                <Modal.Heading>明细</Modal.Heading>
                <p className="font-mono text-sm break-all">{detail.title}</p>
              </Modal.Header>
              <Modal.Body>
                <p className="text-sm break-words whitespace-pre-wrap">{detail.text}</p>
              </Modal.Body>
              <Modal.Footer>
                <Button variant="primary" onPress={onClose}>
                  关闭
                </Button>
              </Modal.Footer>
            </>
          )}
        </Modal.Dialog>
      </Modal.Container>
    </Modal.Backdrop>
  );
}
