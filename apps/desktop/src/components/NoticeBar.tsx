import { Alert, CloseButton } from '@heroui/react';
import type { ReactElement } from 'react';
import type { Notice } from './notice';

export interface NoticeBarProps {
  /** A page's `useNotice()`: its texts, closed by its `clear`. */
  notice?: Notice;
  error?: string | null;
  success?: string | null;
  /** Clears both texts; without it the alerts have no close button. */
  onClose?: () => void;
}

export function NoticeBar(props: NoticeBarProps): ReactElement | null {
  const error = props.notice ? props.notice.error : props.error;
  const success = props.notice ? props.notice.success : props.success;
  const onClose = props.notice ? props.notice.clear : props.onClose;
  if (!error && !success) return null;
  return (
    <div className="flex flex-col gap-2">
      {error ? <Notice status="danger" text={error} onClose={onClose} /> : null}
      {success ? <Notice status="success" text={success} onClose={onClose} /> : null}
    </div>
  );
}

function Notice({
  status,
  text,
  onClose,
}: {
  status: 'danger' | 'success';
  text: string;
  onClose: (() => void) | undefined;
}): ReactElement {
  return (
    <Alert status={status} role="alert">
      <Alert.Indicator />
      <Alert.Content>
        <Alert.Description className="break-words">{text}</Alert.Description>
      </Alert.Content>
      {onClose && <CloseButton aria-label="关闭" onPress={onClose} />}
    </Alert>
  );
}
