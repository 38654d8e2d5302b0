import { Button, Input, Label, Modal, TextField } from '@heroui/react';
import { useState } from 'react';
import type { ReactElement } from 'react';

export interface PromptDialogProps {
  /** Open while a question is asked; the field starts from `initial` each time. */
  isOpen: boolean;
  title: string;
  label: string;
  initial?: string;
  confirmText?: string;
  cancelText?: string;
  /** The answer as typed (untrimmed). */
  onSubmit: (value: string) => void;
  onCancel: () => void;
}

/** An in-page question with one text field, for renaming and the like. */
export function PromptDialog(props: PromptDialogProps): ReactElement {
  return (
    <Modal.Backdrop
      variant="blur"
      isOpen={props.isOpen}
      onOpenChange={(open) => {
        if (!open) props.onCancel();
      }}
    >
      <Modal.Container placement="center" size="sm">
        <Modal.Dialog>{props.isOpen && <PromptForm {...props} />}</Modal.Dialog>
      </Modal.Container>
    </Modal.Backdrop>
  );
}

function PromptForm({
  title,
  label,
  initial = '',
  confirmText = '确认',
  cancelText = '取消',
  onSubmit,
  onCancel,
}: PromptDialogProps): ReactElement {
  const [value, setValue] = useState(initial);
  return (
    <form
      onSubmit={(e) => {
        e.preventDefault();
        onSubmit(value);
      }}
    >
      <Modal.Header>
        <Modal.Heading>{title}</Modal.Heading>
      </Modal.Header>
      <Modal.Body>
        <TextField value={value} onChange={setValue} autoFocus className="flex flex-col gap-1">
          <Label>{label}</Label>
          <Input />
        </TextField>
      </Modal.Body>
      <Modal.Footer>
        <Button variant="tertiary" onPress={onCancel}>
          {cancelText}
        </Button>
        <Button type="submit" variant="primary">
          {confirmText}
        </Button>
      </Modal.Footer>
    </form>
  );
}
