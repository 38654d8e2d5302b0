import { Button, Spinner } from '@heroui/react';
import { Inbox, KeyRound, TriangleAlert } from 'lucide-react';
import type { ReactElement, ReactNode } from 'react';
import { useNavigate } from 'react-router';

export type PanelState = 'ready' | 'loading' | 'error' | 'unconfigured' | 'empty';

export interface StatePanelProps {
  state: PanelState;
  children?: ReactNode;
  /** loading: the spinner's label. */
  loadingLabel?: string;
  /** error: the message under "加载失败". */
  message?: string;
  onRetry?: () => void;
  /** empty: the title. */
  title?: string;
  /** empty and unconfigured: the hint. */
  hint?: ReactNode;
  /** empty: an optional action. */
  action?: ReactNode;
  /** unconfigured: the button's label and target. */
  actionLabel?: string;
  target?: string;
}

export const UNCONFIGURED_HINT = '该能力需先配置第三方凭证后才会产生数据。配置完成即自动接通。';

export function StatePanel(props: StatePanelProps): ReactElement {
  switch (props.state) {
    case 'ready':
      return <>{props.children}</>;
    case 'loading':
      return (
        <Centered>
          <Spinner aria-label={props.loadingLabel ?? '加载中…'} />
          <p className="text-sm text-muted">{props.loadingLabel ?? '加载中…'}</p>
        </Centered>
      );
    case 'error':
      return (
        <Centered role="alert">
          <TriangleAlert size={32} color="#DC2626" aria-hidden="true" />
          <p className="font-semibold">加载失败</p>
          <p className="text-sm text-muted break-words">{props.message || '请稍后重试。'}</p>
          {props.onRetry && (
            <Button size="sm" variant="secondary" onPress={props.onRetry}>
              重试
            </Button>
          )}
        </Centered>
      );
    case 'unconfigured':
      return <Unconfigured {...props} />;
    case 'empty':
      return (
        <Centered>
          <Inbox size={32} color="#db2777" aria-hidden="true" />
          <p className="font-semibold">{props.title ?? '还没有数据'}</p>
          {props.hint !== undefined && <p className="text-sm text-muted">{props.hint}</p>}
          {props.action}
        </Centered>
      );
  }
}

function Unconfigured({ hint, actionLabel, target }: StatePanelProps): ReactElement {
  const navigate = useNavigate();
  return (
    <Centered>
      <KeyRound size={32} color="#F59E0B" aria-hidden="true" />
      <p className="font-semibold">待配置凭证</p>
      <p className="text-sm text-muted">{hint ?? UNCONFIGURED_HINT}</p>
      <Button size="sm" variant="primary" onPress={() => void navigate(target ?? '/credentials')}>
        {actionLabel ?? '去配置凭证'}
      </Button>
    </Centered>
  );
}

function Centered({ children, role }: { children: ReactNode; role?: string }): ReactElement {
  return (
    <div
      role={role}
      className="flex flex-col items-center justify-center gap-2 px-4 py-10 text-center"
    >
      {children}
    </div>
  );
}
