import { Button, Chip, Label, TextArea, TextField } from '@heroui/react';
import { Send, Square } from 'lucide-react';
import { Component, useCallback, useEffect, useMemo, useState } from 'react';
import type { ReactElement, ReactNode } from 'react';
import { errorMessage } from '@/api/errors';
import { Select } from '@/components/Field';
import { MessageContent } from '../content/MessageContent';
import { ToolCard } from '../content/ToolCard';
import type { ConnectionStatus } from '../gateway/client';
import { useGateway } from '../gateway/GatewayProvider';
import { defaultModel } from '../gateway/userConfig';
import { historyMessages, mainSessionKey, mergeHistory } from './history';
import { buildRows, type Row } from './listBuild';
import {
  applyAbortRequested,
  applyAgent,
  applyChat,
  applySend,
  applySendFailed,
  emptyRunState,
  type ChatMessage,
  type RunState,
} from './runState';

const STATUS_TEXT: Readonly<Record<ConnectionStatus, string>> = {
  closed: '未连接',
  connecting: '连接中',
  open: '已连接',
  error: '连接出错',
  reconnecting: '重连中',
};

const PHASE_TEXT: Readonly<Record<string, string>> = {
  preparing_workspace: '正在准备工作区…',
  preparing_context: '正在整理上下文…',
  starting_model: '正在启动模型…',
};

function newKey(): string {
  return typeof crypto.randomUUID === 'function'
    ? crypto.randomUUID()
    : `${Date.now()}-${Math.random().toString(36).slice(2)}`;
}

function localId(): string {
  return `user_local_${Date.now()}_${Math.random().toString(36).slice(2, 6)}`;
}

/** Gateway content of an unexpected shape falls back to its raw text, not a broken page. */
class MessageBoundary extends Component<
  { fallback: string; children: ReactNode },
  { failed: boolean }
> {
  override state = { failed: false };
  static getDerivedStateFromError(): { failed: boolean } {
    return { failed: true };
  }
  override render(): ReactNode {
    if (this.state.failed) {
      return <pre className="whitespace-pre-wrap break-words text-sm">{this.props.fallback}</pre>;
    }
    return this.props.children;
  }
}

function MessageRow({ message, repeat }: { message: ChatMessage; repeat: number }): ReactElement {
  const folded =
    repeat > 1 ? (
      <span
        className="ml-2 text-xs text-muted"
        title={`${message.role === 'user' ? '相同消息' : '相同回复'}连续出现 ${repeat} 次,已折叠显示`}
      >
        ×{repeat}
      </span>
    ) : null;
  if (message.role === 'error') {
    return (
      <div
        data-role="error"
        className="self-start rounded-lg bg-danger-soft px-3 py-2 text-sm text-danger"
      >
        {message.content}
      </div>
    );
  }
  if (message.role === 'user') {
    return (
      <div
        data-role="user"
        className="max-w-[80%] self-end rounded-lg bg-accent-soft px-3 py-2 text-sm"
      >
        <MessageContent text={message.content} fromUser />
        {folded}
      </div>
    );
  }
  const empty = message.content === '';
  return (
    <div
      data-role={message.role}
      className="max-w-[90%] self-start rounded-lg bg-default px-3 py-2 text-sm"
      aria-busy={message.streaming || undefined}
    >
      <div className="mb-1 flex items-center gap-2 text-xs text-muted">
        <span className="font-semibold">Assistant</span>
        {message.streaming && !empty && <span>正在生成…</span>}
        {message.aborted && <span className="text-warning">已中止</span>}
        {folded}
      </div>
      {empty && message.streaming ? (
        <span className="flex gap-1" aria-label="等待回复">
          <span className="size-1.5 animate-pulse rounded-full bg-muted" />
          <span className="size-1.5 animate-pulse rounded-full bg-muted" />
          <span className="size-1.5 animate-pulse rounded-full bg-muted" />
        </span>
      ) : (
        <MessageContent
          text={message.content}
          content={message.contentBlocks}
          streaming={message.streaming ?? false}
          messageKey={message.id}
        />
      )}
    </div>
  );
}

function RowView({ row }: { row: Row }): ReactElement {
  switch (row.kind) {
    case 'hidden-note':
      return (
        <p className="text-center text-xs text-muted">
          仅显示最近 200 条消息({row.hidden} 条已隐藏)。
        </p>
      );
    case 'compaction':
      return (
        <p
          className="border-t border-separator pt-1 text-center text-xs text-muted"
          title="更早的对话已折叠到压缩 checkpoint。打开会话 checkpoints 可恢复或分支到压缩前的视图。"
        >
          已压缩历史
        </p>
      );
    case 'tools':
      return (
        <div className="flex flex-col gap-1 self-stretch" data-role="tools">
          {row.messages.map((m) => (
            <MessageBoundary key={m.id} fallback={m.toolOutput ?? m.content}>
              <ToolCard
                name={m.toolName ?? 'tool'}
                args={m.toolArgs}
                result={m.toolOutput}
                status={m.toolOutput !== undefined ? 'success' : 'running'}
              />
            </MessageBoundary>
          ))}
        </div>
      );
    case 'message':
      return (
        <MessageBoundary fallback={row.message.content}>
          <MessageRow message={row.message} repeat={row.repeat} />
        </MessageBoundary>
      );
  }
}

/** The conversation with one agent's main session. */
export function ChatPanel(): ReactElement {
  const { client, status, config } = useGateway();
  const [chosenAgent, setChosenAgent] = useState('');
  const [draft, setDraft] = useState('');
  const [failure, setFailure] = useState<string | null>(null);
  const agentId = chosenAgent || config.defaultAgentId || config.agents[0]?.id || '';
  const sessionKey = agentId ? mainSessionKey(agentId) : '';
  const model = defaultModel(config.models, config.roles);
  // The run state belongs to the session it was built for; another session starts empty.
  const [held, setHeld] = useState<RunState>(() => emptyRunState(sessionKey));
  const run = held.sessionKey === sessionKey ? held : emptyRunState(sessionKey);
  const update = useCallback(
    (change: (s: RunState) => RunState) => {
      setHeld((s) => change(s.sessionKey === sessionKey ? s : emptyRunState(sessionKey)));
    },
    [sessionKey],
  );
  const streaming = run.messages.some((m) => m.streaming);
  const rows = useMemo(() => buildRows(run.messages), [run.messages]);

  useEffect(() => {
    if (!sessionKey) return undefined;
    let current = true;
    const load = (): void => {
      client.call('chat.history', { sessionKey, limit: 200 }).then(
        (payload) => {
          if (!current) return;
          const history = historyMessages(payload);
          update((s) => ({ ...s, messages: mergeHistory(s.messages, history) }));
        },
        () => undefined,
      );
    };
    const offConnect = client.onConnect(load);
    const offChat = client.subscribe('chat', (payload) => {
      update((s) => applyChat(s, payload));
    });
    const offAgent = client.subscribe('agent', (payload) => {
      update((s) => applyAgent(s, payload));
    });
    return () => {
      current = false;
      offConnect();
      offChat();
      offAgent();
    };
  }, [client, sessionKey, update]);

  const send = (): void => {
    const text = draft.trim();
    if (!text || !sessionKey) return;
    setFailure(null);
    setDraft('');
    const runId = newKey();
    update((s) => applySend(s, text, runId, Date.now(), localId()));
    client
      .call('chat.send', { sessionKey, message: text, deliver: false, idempotencyKey: runId })
      .catch((e: unknown) => {
        update((s) => applySendFailed(s, runId));
        setFailure(errorMessage(e));
      });
  };

  const abort = (): void => {
    if (run.activeRunId) {
      const runId = run.activeRunId;
      update((s) => applyAbortRequested(s, runId));
    }
    client.call('chat.abort', { sessionKey }).catch((e: unknown) => {
      setFailure(`中止失败: ${errorMessage(e)}`);
    });
  };

  return (
    <div className="flex flex-col gap-4">
      <div className="flex flex-wrap items-end gap-4">
        <span className="flex items-center gap-2 text-sm" role="status" aria-label="网关连接">
          <span
            className="inline-block size-2.5 rounded-full"
            style={{ background: status === 'open' ? '#10B981' : '#EF4444' }}
            aria-hidden="true"
          />
          {STATUS_TEXT[status]}
        </span>
        <Select
          label="Agent"
          value={agentId}
          options={config.agents.map((a) => ({ value: a.id, label: a.name }))}
          onChange={setChosenAgent}
          placeholder={config.loaded ? '无授权 agent — 联系管理员' : '加载中…'}
          className="flex w-56 flex-col gap-1"
        />
        <div className="flex flex-col gap-1">
          <span className="text-sm font-medium">模型</span>
          <ul aria-label="可用模型" className="flex flex-wrap gap-1">
            {config.models.length === 0 && <li className="text-sm text-muted">无可用 model</li>}
            {config.models.map((m) => (
              <li key={`${m.provider}/${m.id}`}>
                <Chip size="sm" color={m.id === model?.id ? 'accent' : 'default'} variant="soft">
                  {m.displayName}
                </Chip>
              </li>
            ))}
          </ul>
        </div>
      </div>
      <div
        role="log"
        aria-label="对话消息"
        aria-live="polite"
        className="flex min-h-64 flex-col gap-2 rounded-xl border border-border bg-surface p-4"
      >
        {rows.length === 0 && (
          <div className="flex flex-col items-center gap-1 py-8 text-center">
            <p className="font-semibold">Assistant</p>
            <p className="text-sm">Ready to chat</p>
            <p className="text-xs text-muted">Type a message below · / for commands</p>
          </div>
        )}
        {rows.map((row) => (
          <RowView
            key={
              row.kind === 'message'
                ? row.message.id
                : row.kind === 'tools'
                  ? row.id
                  : row.kind === 'compaction'
                    ? row.id
                    : 'hidden'
            }
            row={row}
          />
        ))}
        {run.phase && (
          <p className="text-xs text-muted" role="status">
            {PHASE_TEXT[run.phase] ?? run.phase}
          </p>
        )}
      </div>
      {failure && (
        <p role="alert" className="text-sm text-danger">
          {failure}
        </p>
      )}
      <div className="flex items-end gap-2">
        <TextField className="flex flex-1 flex-col gap-1" value={draft} onChange={setDraft}>
          <Label>消息</Label>
          <TextArea
            rows={2}
            placeholder="输入消息,Enter 发送,Shift+Enter 换行"
            onKeyDown={(e) => {
              if (e.key === 'Enter' && !e.shiftKey && !e.nativeEvent.isComposing) {
                e.preventDefault();
                send();
              }
            }}
          />
        </TextField>
        {streaming ? (
          <Button variant="danger-soft" onPress={abort} isDisabled={status !== 'open'}>
            <Square size={14} aria-hidden="true" />
            中止
          </Button>
        ) : (
          <Button
            variant="primary"
            isDisabled={status !== 'open' || draft.trim() === '' || !sessionKey}
            onPress={send}
          >
            <Send size={14} aria-hidden="true" />
            发送
          </Button>
        )}
      </div>
    </div>
  );
}
