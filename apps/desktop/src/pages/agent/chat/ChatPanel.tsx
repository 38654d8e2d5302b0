import { Button, Chip, Label, TextArea, TextField } from '@heroui/react';
import { Send } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import type { ReactElement } from 'react';
import { errorMessage } from '@/api/errors';
import { Select } from '@/components/Field';
import type { ConnectionStatus } from '../gateway/client';
import { useGateway } from '../gateway/GatewayProvider';
import { defaultModel } from '../gateway/userConfig';
import {
  applyChatEvent,
  mainSessionKey,
  readChatEvent,
  readHistory,
  type ShownMessage,
} from './messages';

const STATUS_TEXT: Readonly<Record<ConnectionStatus, string>> = {
  closed: '未连接',
  connecting: '连接中',
  open: '已连接',
  error: '连接出错',
  reconnecting: '重连中',
};

const STATUS_DOT: Readonly<Record<ConnectionStatus, string>> = {
  closed: 'bg-default',
  connecting: 'bg-warning',
  open: 'bg-success',
  error: 'bg-danger',
  reconnecting: 'bg-warning',
};

function newKey(): string {
  return typeof crypto.randomUUID === 'function'
    ? crypto.randomUUID()
    : `${Date.now()}-${Math.random().toString(36).slice(2)}`;
}

/** The conversation with one agent's main session. */
export function ChatPanel(): ReactElement {
  const { client, status, config } = useGateway();
  const [chosenAgent, setChosenAgent] = useState('');
  // The list belongs to the session it was loaded for.
  const [shown, setShown] = useState<{ key: string; list: ShownMessage[] }>({ key: '', list: [] });
  const [draft, setDraft] = useState('');
  const [failure, setFailure] = useState<string | null>(null);
  const agentId = chosenAgent || config.defaultAgentId || config.agents[0]?.id || '';
  const sessionKey = agentId ? mainSessionKey(agentId) : '';
  const model = defaultModel(config.models, config.roles);
  const messages = shown.key === sessionKey ? shown.list : [];
  const setMessages = useCallback(
    (update: (list: ShownMessage[]) => ShownMessage[]) => {
      setShown((s) => ({ key: sessionKey, list: update(s.key === sessionKey ? s.list : []) }));
    },
    [sessionKey],
  );

  useEffect(() => {
    if (!sessionKey) return undefined;
    let current = true;
    const load = (): void => {
      client.call('chat.history', { sessionKey, limit: 200 }).then(
        (payload) => {
          if (current) setMessages(() => readHistory(payload));
        },
        (e: unknown) => {
          if (current) setFailure(errorMessage(e));
        },
      );
    };
    const offConnect = client.onConnect(load);
    const offChat = client.subscribe('chat', (payload) => {
      const e = readChatEvent(payload);
      if (!e || e.sessionKey !== sessionKey) return;
      setMessages((list) => applyChatEvent(list, e));
    });
    return () => {
      current = false;
      offConnect();
      offChat();
    };
  }, [client, sessionKey, setMessages]);

  const send = (): void => {
    const text = draft.trim();
    if (!text || !sessionKey) return;
    setFailure(null);
    setDraft('');
    setMessages((list) => [
      ...list,
      { id: `user_local_${Date.now()}`, role: 'user', text, streaming: false },
    ]);
    client
      .call('chat.send', { sessionKey, message: text, deliver: false, idempotencyKey: newKey() })
      .catch((e: unknown) => {
        setFailure(errorMessage(e));
      });
  };

  return (
    <div className="flex flex-col gap-4">
      <div className="flex flex-wrap items-end gap-4">
        <span className="flex items-center gap-2 text-sm" role="status" aria-label="网关连接">
          <span
            className={`inline-block size-2.5 rounded-full ${STATUS_DOT[status]}`}
            aria-hidden="true"
          />
          {STATUS_TEXT[status]}
        </span>
        <Select
          label="Agent"
          value={agentId}
          options={config.agents.map((a) => ({ value: a.id, label: a.name }))}
          onChange={setChosenAgent}
          placeholder={config.loaded ? '暂无 agent' : '加载中…'}
          className="flex w-56 flex-col gap-1"
        />
        <div className="flex flex-col gap-1">
          <span className="text-sm font-medium">模型</span>
          <ul aria-label="可用模型" className="flex flex-wrap gap-1">
            {config.models.length === 0 && <li className="text-sm text-muted">暂无模型</li>}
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
        {messages.length === 0 && <p className="text-sm text-muted">还没有消息,发一句试试。</p>}
        {messages.map((m) => (
          <div
            key={m.id}
            data-role={m.role}
            className={
              m.role === 'user'
                ? 'self-end rounded-lg bg-accent-soft px-3 py-2 text-sm'
                : m.role === 'error'
                  ? 'self-start rounded-lg bg-danger-soft px-3 py-2 text-sm text-danger'
                  : 'self-start rounded-lg bg-default px-3 py-2 text-sm'
            }
            aria-busy={m.streaming || undefined}
          >
            <span className="whitespace-pre-wrap break-words">{m.text}</span>
          </div>
        ))}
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
        <Button
          variant="primary"
          isDisabled={status !== 'open' || draft.trim() === '' || !sessionKey}
          onPress={send}
        >
          <Send size={14} aria-hidden="true" />
          发送
        </Button>
      </div>
    </div>
  );
}
