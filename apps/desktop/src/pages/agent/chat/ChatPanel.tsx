import { Button, Chip, Input, Label, TextArea, TextField } from '@heroui/react';
import { Copy, Download, Pencil, RefreshCw, Search, Send, Square } from 'lucide-react';
import { Component, useCallback, useEffect, useMemo, useState } from 'react';
import type { ReactElement, ReactNode } from 'react';
import { errorMessage } from '@/api/errors';
import { copyText } from '@/components/clipboard';
import { saveFile } from '@/components/download';
import { Select } from '@/components/Field';
import { MessageContent } from '../content/MessageContent';
import { ToolCard } from '../content/ToolCard';
import type { ConnectionStatus } from '../gateway/client';
import { useGateway } from '../gateway/GatewayProvider';
import { defaultModel } from '../gateway/userConfig';
import { conversationMarkdown, exportFileName, promptBefore } from './exportMarkdown';
import { historyMessages, mainSessionKey, mergeHistory } from './history';
import { readSessions, sessionTitle, type SessionEntry } from './sessions';
import { buildRows, type Row } from './listBuild';
import {
  applyAbortRequested,
  applyAgent,
  applyChat,
  applySend,
  applyPlaceholder,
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

function shutdownReason(payload: unknown): string {
  const reason = (payload as { reason?: unknown } | null)?.reason;
  return typeof reason === 'string' ? reason.trim() : '';
}

function updateVersion(payload: unknown): string {
  const update = (payload as { updateAvailable?: { version?: unknown } } | null)?.updateAvailable;
  return typeof update?.version === 'string' ? update.version : '';
}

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

interface Actions {
  regenerate: (m: ChatMessage) => void;
  resend: (m: ChatMessage, text: string) => void;
  busy: boolean;
}

function ActionRow({
  message,
  actions,
  onEdit,
}: {
  message: ChatMessage;
  actions: Actions;
  onEdit?: () => void;
}): ReactElement | null {
  const [copied, setCopied] = useState(false);
  if (message.streaming || message.content === '') return null;
  return (
    <div className="mt-1 flex gap-1 text-xs">
      <Button
        size="sm"
        variant="ghost"
        onPress={() => {
          void copyText(message.content).then((ok) => {
            if (!ok) return;
            setCopied(true);
            setTimeout(() => {
              setCopied(false);
            }, 1500);
          });
        }}
      >
        <Copy size={12} aria-hidden="true" />
        {copied ? '已复制' : '复制'}
      </Button>
      {message.role === 'assistant' && (
        <Button
          size="sm"
          variant="ghost"
          isDisabled={actions.busy}
          onPress={() => {
            actions.regenerate(message);
          }}
        >
          <RefreshCw size={12} aria-hidden="true" />
          重新生成
        </Button>
      )}
      {message.role === 'user' && onEdit && (
        <Button size="sm" variant="ghost" isDisabled={actions.busy} onPress={onEdit}>
          <Pencil size={12} aria-hidden="true" />
          编辑后重发
        </Button>
      )}
    </div>
  );
}

function UserBubble({
  message,
  actions,
  folded,
}: {
  message: ChatMessage;
  actions: Actions;
  folded: ReactNode;
}): ReactElement {
  const [editing, setEditing] = useState<string | null>(null);
  if (editing !== null) {
    return (
      <div data-role="user" className="flex w-full max-w-[80%] flex-col gap-2 self-end">
        <TextField value={editing} onChange={setEditing} className="flex flex-col gap-1">
          <Label>编辑消息</Label>
          <TextArea rows={3} />
        </TextField>
        <div className="flex justify-end gap-2">
          <Button
            size="sm"
            variant="tertiary"
            onPress={() => {
              setEditing(null);
            }}
          >
            取消
          </Button>
          <Button
            size="sm"
            variant="primary"
            isDisabled={editing.trim() === '' || actions.busy}
            onPress={() => {
              actions.resend(message, editing.trim());
              setEditing(null);
            }}
          >
            保存并重发
          </Button>
        </div>
      </div>
    );
  }
  return (
    <div
      data-role="user"
      className="max-w-[80%] self-end rounded-lg bg-accent-soft px-3 py-2 text-sm"
    >
      <MessageContent text={message.content} fromUser />
      {folded}
      <ActionRow
        message={message}
        actions={actions}
        onEdit={() => {
          setEditing(message.content);
        }}
      />
    </div>
  );
}

function MessageRow({
  message,
  repeat,
  actions,
  searchTerm,
}: {
  message: ChatMessage;
  repeat: number;
  actions: Actions;
  searchTerm: string;
}): ReactElement {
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
    return <UserBubble message={message} actions={actions} folded={folded} />;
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
          searchTerm={searchTerm}
        />
      )}
      <ActionRow message={message} actions={actions} />
    </div>
  );
}

function RowView({
  row,
  actions,
  searchTerm,
}: {
  row: Row;
  actions: Actions;
  searchTerm: string;
}): ReactElement {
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
          <MessageRow
            message={row.message}
            repeat={row.repeat}
            actions={actions}
            searchTerm={searchTerm}
          />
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
  const [chosenSession, setChosenSession] = useState<{ agent: string; key: string } | null>(null);
  const [sessions, setSessions] = useState<SessionEntry[]>([]);
  const [searching, setSearching] = useState(false);
  const [searchTerm, setSearchTerm] = useState('');
  const [banners, setBanners] = useState<{ shutdown: string | null; update: string | null }>({
    shutdown: null,
    update: null,
  });
  const agentId = chosenAgent || config.defaultAgentId || config.agents[0]?.id || '';
  const sessionKey = !agentId
    ? ''
    : chosenSession?.agent === agentId
      ? chosenSession.key
      : mainSessionKey(agentId);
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
  const term = searching ? searchTerm : '';
  const rows = useMemo(() => buildRows(run.messages, { searchTerm: term }), [run.messages, term]);
  const title = sessionTitle(
    sessions.find((e) => e.key === sessionKey),
    sessionKey,
  );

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
    const loadSessions = (): void => {
      client.call('sessions.list', { limit: 20 }).then(
        (payload) => {
          if (current) setSessions(readSessions(payload));
        },
        () => undefined,
      );
    };
    const offConnect = client.onConnect(() => {
      load();
      loadSessions();
    });
    const offSessions = client.subscribe('sessions.changed', loadSessions);
    const offShutdown = client.subscribe('shutdown', (payload) => {
      const reason = shutdownReason(payload);
      setBanners((b) => ({
        ...b,
        shutdown: reason ? `服务端已关闭(${reason})，请稍后重连` : '服务端已关闭，请稍后重连',
      }));
    });
    const offUpdate = client.subscribe('update.available', (payload) => {
      const version = updateVersion(payload);
      if (version)
        setBanners((b) => ({ ...b, update: `发现新版本 ${version}，重启 launcher 即可升级` }));
    });
    const offChat = client.subscribe('chat', (payload) => {
      update((s) => applyChat(s, payload));
    });
    const offAgent = client.subscribe('agent', (payload) => {
      update((s) => applyAgent(s, payload));
    });
    return () => {
      current = false;
      offConnect();
      offSessions();
      offShutdown();
      offUpdate();
      offChat();
      offAgent();
    };
  }, [client, sessionKey, update]);

  const ask = (
    text: string,
    failText: string,
    withUserMessage: boolean,
    undo?: () => void,
  ): void => {
    setFailure(null);
    const runId = newKey();
    update((s) =>
      withUserMessage
        ? applySend(s, text, runId, Date.now(), localId())
        : applyPlaceholder(s, runId, Date.now()),
    );
    client
      .call('chat.send', { sessionKey, message: text, deliver: false, idempotencyKey: runId })
      .catch((e: unknown) => {
        update((s) => applySendFailed(s, runId));
        undo?.();
        setFailure(`${failText}${errorMessage(e)}`);
      });
  };

  const send = (): void => {
    const text = draft.trim();
    if (!text || !sessionKey) return;
    setDraft('');
    ask(text, '', true);
  };

  const actions: Actions = {
    busy: streaming || status !== 'open',
    regenerate: (m) => {
      const prompt = promptBefore(run.messages, m.id);
      if (!prompt) {
        setFailure('找不到对应的用户消息');
        return;
      }
      ask(prompt.content, '重新生成失败: ', false);
    },
    resend: (m, text) => {
      const before = m.content;
      update((s) => ({
        ...s,
        messages: s.messages.map((x) => (x.id === m.id ? { ...x, content: text } : x)),
      }));
      ask(text, '编辑失败: ', false, () => {
        update((s) => ({
          ...s,
          messages: s.messages.map((x) => (x.id === m.id ? { ...x, content: before } : x)),
        }));
      });
    },
  };

  const exportConversation = (): void => {
    const md = conversationMarkdown(title || sessionKey, run.messages);
    saveFile(new Blob([md], { type: 'text/markdown' }), exportFileName(sessionKey));
  };

  const sessionOptions = [
    { value: '', label: '新对话' },
    ...(sessions.some((e) => e.key === sessionKey) || !sessionKey
      ? []
      : [{ value: sessionKey, label: title }]),
    ...sessions.slice(0, 8).map((e) => ({ value: e.key, label: sessionTitle(e, e.key) })),
  ];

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
        <Select
          label="会话"
          value={sessionKey}
          options={sessionOptions}
          onChange={(key) => {
            setChosenSession({
              agent: agentId,
              key: key || `agent:${agentId.toLowerCase()}:direct:${newKey()}`,
            });
          }}
          className="flex w-64 flex-col gap-1"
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
      {(['shutdown', 'update'] as const).map((kind) => {
        const text = banners[kind];
        return text ? (
          <div
            key={kind}
            role="status"
            className="flex items-center justify-between gap-2 rounded-lg bg-warning-soft px-3 py-2 text-sm"
          >
            <span>{text}</span>
            <Button
              size="sm"
              variant="ghost"
              aria-label="忽略"
              onPress={() => {
                setBanners((b) => ({ ...b, [kind]: null }));
              }}
            >
              ✕
            </Button>
          </div>
        ) : null;
      })}
      {run.compaction && (
        <p role="status" className="rounded-lg bg-default px-3 py-2 text-sm">
          {run.compaction.phase === 'active'
            ? '正在压缩上下文以释放 token…'
            : run.compaction.phase === 'retrying'
              ? '压缩完成，正在重试本轮…'
              : '上下文已压缩'}
        </p>
      )}
      {run.fallback && (
        <div role="status" className="rounded-lg bg-warning-soft px-3 py-2 text-sm">
          <p>
            {run.fallback.phase === 'active'
              ? `主模型 ${run.fallback.selected} 不可用，已切到 ${run.fallback.active}`
              : `已恢复主模型 ${run.fallback.selected}`}
          </p>
          {run.fallback.reason && <p className="text-xs text-muted">{run.fallback.reason}</p>}
          {run.fallback.attempts.slice(0, 3).map((line) => (
            <p key={line} className="text-xs text-muted">
              {line}
            </p>
          ))}
        </div>
      )}
      <div className="flex flex-wrap items-center gap-2" role="toolbar" aria-label="对话工具">
        <Button
          size="sm"
          variant={searching ? 'primary' : 'tertiary'}
          aria-pressed={searching}
          onPress={() => {
            setSearching((v) => !v);
          }}
        >
          <Search size={14} aria-hidden="true" />
          {searching ? '关闭搜索' : '搜索'}
        </Button>
        {searching && (
          <TextField
            value={searchTerm}
            onChange={setSearchTerm}
            aria-label="搜索消息"
            className="w-64"
          >
            <Input placeholder="搜索本会话消息" />
          </TextField>
        )}
        <Button
          size="sm"
          variant="tertiary"
          isDisabled={run.messages.length === 0}
          onPress={exportConversation}
        >
          <Download size={14} aria-hidden="true" />
          导出 Markdown
        </Button>
      </div>
      <div
        role="log"
        aria-label="对话消息"
        aria-live="polite"
        className="flex min-h-64 flex-col gap-2 rounded-xl border border-border bg-surface p-4"
      >
        {rows.length === 0 && term.trim() !== '' && (
          <p className="text-sm text-muted">搜索 "{term.trim()}" 无结果</p>
        )}
        {rows.length === 0 && term.trim() === '' && (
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
            actions={actions}
            searchTerm={term}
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
