import { Button, ProgressBar, Spinner } from '@heroui/react';
import { Bot, RotateCcw, TriangleAlert } from 'lucide-react';
import type { ReactElement, ReactNode } from 'react';
import type { RuntimeEndpoint } from '../gateway/protocol';
import type { OpenclawHost } from './host';
import {
  SETTINGS_FILE,
  failureHint,
  progressBytes,
  progressPercent,
  progressText,
} from './startup';
import { useRuntime, type RuntimeState } from './useRuntime';

function Panel({ children, role }: { children: ReactNode; role?: string }): ReactElement {
  return (
    <div
      role={role}
      className="flex min-h-72 flex-col items-center justify-center gap-3 rounded-xl border border-border bg-surface p-8 text-center"
    >
      {children}
    </div>
  );
}

function Hint({ error }: { error: string }): ReactElement | null {
  const hint = failureHint(error);
  if (hint === 'no-host') {
    return (
      <div className="max-w-xl rounded-lg bg-default p-4 text-left text-sm">
        <p className="font-semibold">💡 当前宿主未提供 AI 助手运行时</p>
        <p className="mt-1 text-muted">
          这个桌面应用本身不运行 openclaw runtime。要使用 AI 助手,请先启动一个 openclaw 网关,然后在{' '}
          <code>{SETTINGS_FILE}</code> 中写明它的地址与令牌(
          <code>{'{"wsUrl": "ws://127.0.0.1:18789", "token": "…"}'}</code>),再点「重试」。 开发时{' '}
          <code>script/run</code> 会自动启动网关并写好这个文件。
        </p>
      </div>
    );
  }
  if (hint === 'manifest') {
    return (
      <div className="max-w-xl rounded-lg bg-default p-4 text-left text-sm">
        <p className="font-semibold">💡 manifest 端点未注册或无可用版本</p>
        <p className="mt-1 text-muted">
          运营:请在平台后台发布 openclaw runtime 版本包并登记其清单。开发:确认后端已注册 runtime
          manifest 端点,并且至少有一个可用版本。
        </p>
      </div>
    );
  }
  if (hint === 'refused') {
    return (
      <div className="max-w-xl rounded-lg bg-default p-4 text-left text-sm">
        <p className="font-semibold">💡 连接被拒</p>
        <p className="mt-1 text-muted">
          后端服务没有应答。请检查后端健康检查地址 <code>/_health</code> 是否可访问。
        </p>
      </div>
    );
  }
  return null;
}

function StateView({ state, retry }: { state: RuntimeState; retry: () => void }): ReactElement {
  switch (state.kind) {
    case 'no-token':
      return (
        <Panel>
          <Bot size={36} aria-hidden="true" className="text-muted" />
          <h2 className="text-lg font-semibold">AI 助手未启动</h2>
          <p className="text-sm text-muted">登录后将自动拉起 openclaw runtime</p>
        </Panel>
      );
    case 'failed':
      return (
        <Panel role="alert">
          <TriangleAlert size={36} aria-hidden="true" className="text-danger" />
          <h2 className="text-lg font-semibold">AI 助手启动失败</h2>
          <p className="max-w-xl break-words text-sm text-muted">{state.error || '未知错误'}</p>
          <Button size="sm" variant="secondary" onPress={retry}>
            <RotateCcw size={14} aria-hidden="true" />
            重试
          </Button>
          <Hint error={state.error} />
        </Panel>
      );
    default: {
      const progress = state.kind === 'preparing' ? state.progress : null;
      return (
        <Panel role="status">
          <Spinner aria-hidden="true" />
          <h2 className="text-lg font-semibold">AI 助手准备中</h2>
          <p className="text-sm text-muted">{progressText(progress)}</p>
          {progress?.phase === 'downloading' && progress.total > 0 && (
            <div className="flex w-72 flex-col gap-1">
              <ProgressBar
                aria-label="下载进度"
                value={progressPercent(progress)}
                className="w-full"
              >
                <ProgressBar.Track>
                  <ProgressBar.Fill />
                </ProgressBar.Track>
              </ProgressBar>
              <span className="text-xs text-muted">{progressBytes(progress)}</span>
            </div>
          )}
        </Panel>
      );
    }
  }
}

/** Shows the start-up states until the host hands over a gateway endpoint. */
export function RuntimeGate({
  host,
  children,
}: {
  host: OpenclawHost;
  children: (endpoint: RuntimeEndpoint) => ReactNode;
}): ReactElement {
  const { state, retry } = useRuntime(host);
  if (state.kind === 'running' && state.endpoint) return <>{children(state.endpoint)}</>;
  return <StateView state={state} retry={retry} />;
}
