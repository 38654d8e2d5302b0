import { Button, Spinner } from '@heroui/react';
import { Bot, Check, Paperclip, Sparkles, Square, Trash2, X } from 'lucide-react';
import { useEffect, useRef, useState, type KeyboardEvent, type ReactElement } from 'react';
import toast from 'react-hot-toast';
import { useTranslation } from 'react-i18next';
import { errorMessage } from '@/api/errors';
import type { Agent, Caller, Model, Skill } from '../gateway/userConfig';
import { newAttachment, uploaded, type Attachment } from './attachments';
import { findCommand, matchingCommands, resolveAlias, splitCommand } from './commands';
import { droppedText, inputHistory, readDraft, recall, rememberInput, writeDraft } from './inputs';
import { runLocalCommand, type CommandView } from './localCommands';
import { applyMention, mentionOptions, mentionQuery, type MentionOption } from './mentions';
import { deadLetterSummary } from './queue';
import { quotaWarning } from './quota';
import { browserStore, type KeyValueStore } from './storage';
import { firstLineTitle } from './titles';
import { useComposerSession } from './useComposerSession';

const MAX_HEIGHT_PX = 200;
const AGENT_GONE = /no longer exists in configuration|unknown agent/i;

export interface ComposerView extends CommandView {
  /** Shows the user's message at once; returns its id for a rollback. */
  addUserMessage(text: string): string;
  removeMessage(id: string): void;
  addPlaceholder(runId: string): void;
  removePlaceholder(runId: string): void;
  abort(): void;
  note(text: string): void;
  clearSession(): void;
  /** The conversation was named from its first line. */
  titled?(sessionKey: string, title: string): void;
}

export interface ComposerProps {
  gateway: Caller;
  connected: boolean;
  connectionStatus: string;
  sessionKey: string | null;
  configLoaded: boolean;
  agents: readonly Agent[];
  skills: readonly Skill[];
  models: readonly Model[];
  activeAgentId: string | null;
  modelId: string | null;
  thinkingLevel: string | null;
  verbose?: boolean;
  /** An assistant reply is streaming: the send button becomes abort. */
  streaming: boolean;
  /** Session keys already named this page life. */
  titledSessions?: Set<string>;
  view: ComposerView;
  store?: KeyValueStore;
}

function readBase64(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = typeof reader.result === 'string' ? reader.result : '';
      resolve(url.slice(url.indexOf(',') + 1));
    };
    reader.onerror = () => {
      reject(reader.error ?? new Error('read failed'));
    };
    reader.readAsDataURL(file);
  });
}

function eventText(e: Event): string {
  const detail = (e as CustomEvent<unknown>).detail;
  const value =
    typeof detail === 'object' && detail !== null ? (detail as { text?: unknown }).text : undefined;
  return typeof value === 'string' ? value : '';
}

function agentOfSession(key: string): string | undefined {
  const m = /^agent:([^:]+):/.exec(key);
  return m?.[1];
}

const NAMED = new Set<string>();

export function Composer(props: ComposerProps): ReactElement {
  const { gateway, connected, sessionKey, view } = props;
  const { t } = useTranslation('openclaw', { useSuspense: false });
  const store = props.store ?? browserStore();
  const work = useComposerSession(gateway, store, connected, sessionKey, props.activeAgentId);
  const [text, setText] = useState('');
  const [sending, setSending] = useState(false);
  const [attachments, setAttachments] = useState<Attachment[]>([]);
  const [cursor, setCursor] = useState(0);
  const [mentionIndex, setMentionIndex] = useState(0);
  const [slashIndex, setSlashIndex] = useState(0);
  const recallState = useRef<{ index: number; saved: string }>({ index: -1, saved: '' });
  const field = useRef<HTMLTextAreaElement>(null);
  const files = useRef<HTMLInputElement>(null);
  const titled = props.titledSessions ?? NAMED;

  // The shown session's draft; another window's edit counts only over an empty field.
  useEffect(() => {
    setText(sessionKey ? readDraft(store, sessionKey) : '');
    recallState.current = { index: -1, saved: '' };
    if (!sessionKey) return;
    const onStorage = (e: StorageEvent) => {
      if (e.key !== `openclaw:draft:${sessionKey}`) return;
      setText((current) => (current === '' ? (e.newValue ?? '') : current));
    };
    window.addEventListener('storage', onStorage);
    return () => {
      window.removeEventListener('storage', onStorage);
    };
  }, [sessionKey, store]);

  const update = (next: string, at = next.length) => {
    setText(next);
    setCursor(at);
    if (sessionKey) writeDraft(store, sessionKey, next);
  };

  useEffect(() => {
    const el = field.current;
    if (!el) return;
    el.style.height = 'auto';
    el.style.height = `${Math.min(el.scrollHeight, MAX_HEIGHT_PX)}px`;
  }, [text]);

  useEffect(() => {
    const place = (at: number) => {
      requestAnimationFrame(() => {
        field.current?.focus();
        field.current?.setSelectionRange(at, at);
      });
    };
    const onFill = (e: Event) => {
      const value = eventText(e);
      update(value);
      place(value.length);
    };
    const onInsert = (e: Event) => {
      const value = eventText(e);
      const el = field.current;
      const start = el?.selectionStart ?? text.length;
      const end = el?.selectionEnd ?? text.length;
      const next = text.slice(0, start) + value + text.slice(end);
      update(next, start + value.length);
      place(start + value.length);
    };
    window.addEventListener('openclaw:fill-input', onFill);
    window.addEventListener('openclaw:insert-input', onInsert);
    return () => {
      window.removeEventListener('openclaw:fill-input', onFill);
      window.removeEventListener('openclaw:insert-input', onInsert);
    };
  });

  const mention = mentionQuery(text, cursor);
  const mentionList: MentionOption[] = mention
    ? mentionOptions(
        [
          ...props.agents.map((a) => ({
            kind: 'agent' as const,
            id: a.id,
            label: a.name,
            description: a.description,
          })),
          ...props.skills.map((s) => ({ kind: 'skill' as const, id: s.id, label: s.name })),
        ],
        mention.query,
      )
    : [];
  const slashList = mention ? [] : matchingCommands(work.commands, text);
  const uploading = attachments.some((a) => a.status === 'uploading');

  const addFiles = (list: FileList | File[]) => {
    for (const file of Array.from(list)) {
      const entry = newAttachment(file);
      setAttachments((all) => [...all, entry]);
      if (entry.status !== 'uploading') continue;
      void (async () => {
        try {
          const base64 = await readBase64(file);
          const withPreview = file.type.startsWith('image/')
            ? { previewDataUrl: `data:${file.type};base64,${base64}` }
            : {};
          setAttachments((all) =>
            all.map((a) => (a.id === entry.id ? { ...a, ...withPreview } : a)),
          );
          const answer = await gateway.call('attachments.upload', {
            filename: file.name,
            mime: file.type,
            size: file.size,
            base64,
          });
          setAttachments((all) => all.map((a) => (a.id === entry.id ? uploaded(a, answer) : a)));
        } catch (e) {
          setAttachments((all) =>
            all.map((a) =>
              a.id === entry.id ? { ...a, status: 'failed', errorMessage: errorMessage(e) } : a,
            ),
          );
        }
      })();
    }
  };

  const nameSession = (key: string, sent: string) => {
    if (titled.has(key)) return;
    titled.add(key);
    const title = firstLineTitle(sent);
    if (title === '') return;
    try {
      localStorage.setItem(`openclaw:conversation-title:${key}`, title);
    } catch {
      // the label below still names it
    }
    window.dispatchEvent(
      new CustomEvent('openclaw:conversation-title-hint', { detail: { sessionKey: key, title } }),
    );
    view.titled?.(key, title);
    gateway.call('sessions.patch', { key, label: title }).catch((e: unknown) => {
      console.warn('[MessageInput] sessions.patch label failed (localStorage fallback active):', e);
    });
  };

  const send = async (raw: string = text) => {
    const message = raw.trim();
    console.info('[MessageInput.send]', {
      text: message,
      sending,
      status: props.connectionStatus,
      sessionKey,
    });
    if (message === '' || sending) return;

    if (message.startsWith('/')) {
      const { word } = splitCommand(message);
      const name = resolveAlias(word);
      if (name === '/export' || name === '/stop') {
        if (name === '/export') view.exportSession();
        else view.abort();
        update('');
        return;
      }
      const known = findCommand(work.commands, word);
      const handled = await runLocalCommand(message, {
        gateway,
        connected,
        connectionStatus: props.connectionStatus,
        sessionKey,
        agentId: props.activeAgentId,
        thinkingLevel: props.thinkingLevel,
        verbose: props.verbose ?? false,
        modelIds: props.models.map((m) => m.id),
        skillCount: props.skills.length,
        commands: work.commands,
        view,
        note: (note) => {
          view.note(note);
        },
      });
      if (handled || known?.local) {
        update('');
        return;
      }
    }

    if (!connected) {
      if (!sessionKey) return;
      const queued = work.queue.enqueue(sessionKey, message);
      if (!queued) return;
      view.addUserMessage(`${message} ⏳`);
      rememberInput(store, sessionKey, message);
      update('');
      work.refreshQueue();
      return;
    }

    let key = sessionKey;
    const agentGone =
      key !== null &&
      props.configLoaded &&
      !props.agents.some((a) => a.id === agentOfSession(key ?? ''));
    if (key === null || agentGone) {
      if (!props.activeAgentId) {
        toast.error('未授权任何 Agent,无法发送消息。请联系主管申请 Agent 权限。');
        return;
      }
      key = `agent:${props.activeAgentId.toLowerCase()}:main`;
      view.selectSession(key);
      if (props.modelId)
        gateway.call('sessions.patch', { key, model: props.modelId }).catch(() => undefined);
    }

    setSending(true);
    update('');
    rememberInput(store, key, message);
    const localId = view.addUserMessage(message);
    const runId = crypto.randomUUID();
    view.addPlaceholder(runId);
    try {
      console.info('[MessageInput] calling chat.send', { sessionKey: key, runId });
      const tokens = attachments
        .filter((a) => a.status === 'uploaded' && a.token)
        .map((a) => a.token as string);
      const answer = await gateway.call('chat.send', {
        sessionKey: key,
        message,
        deliver: false,
        idempotencyKey: runId,
        ...(tokens.length > 0 ? { attachments: tokens } : {}),
      });
      console.info('[MessageInput] chat.send resp', answer);
      setAttachments([]);
      nameSession(key, message);
    } catch (e) {
      view.removeMessage(localId);
      view.removePlaceholder(runId);
      update(message);
      console.error('[MessageInput] chat.send failed:', e);
      const reason = errorMessage(e);
      if (AGENT_GONE.test(reason)) {
        toast.error('当前会话引用的 Agent 已不可用,已自动清理 — 请重新发送以新建会话。');
        view.clearSession();
      } else {
        toast.error(`发送失败: ${reason.slice(0, 120)}`);
      }
    } finally {
      setSending(false);
    }
  };

  const pickMention = (option: MentionOption) => {
    if (!mention) return;
    const next = applyMention(text, cursor, mention.start, option.id);
    update(next.text, next.cursor);
    requestAnimationFrame(() => field.current?.setSelectionRange(next.cursor, next.cursor));
  };

  const pickCommand = (name: string) => {
    const cmd = findCommand(work.commands, name);
    if (cmd?.local && cmd.args === undefined) {
      void send(cmd.name);
      return;
    }
    update(`${name} `);
    field.current?.focus();
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.nativeEvent.isComposing) return;
    const list = mentionList.length > 0 ? mentionList : null;
    if (list && (e.key === 'ArrowDown' || e.key === 'ArrowUp')) {
      e.preventDefault();
      const step = e.key === 'ArrowDown' ? 1 : -1;
      setMentionIndex((i) => (i + step + list.length) % list.length);
      return;
    }
    if (list && (e.key === 'Enter' || e.key === 'Tab')) {
      e.preventDefault();
      const option = list[mentionIndex % list.length];
      if (option) pickMention(option);
      return;
    }
    if (slashList.length > 0 && (e.key === 'ArrowDown' || e.key === 'ArrowUp')) {
      e.preventDefault();
      const step = e.key === 'ArrowDown' ? 1 : -1;
      setSlashIndex((i) => (i + step + slashList.length) % slashList.length);
      return;
    }
    if (e.key === 'Tab' && text.startsWith('/') && slashList.length > 0) {
      e.preventDefault();
      update(`${slashList[0]?.name ?? ''} `);
      return;
    }
    if (e.key === 'Enter' && (!e.shiftKey || e.metaKey || e.ctrlKey)) {
      e.preventDefault();
      void send();
      return;
    }
    if ((e.key === 'ArrowUp' || e.key === 'ArrowDown') && sessionKey) {
      const history = inputHistory(store, sessionKey);
      const state = recallState.current;
      const atNewest = state.index === -1 ? text === '' || text === history[0] : true;
      if (e.key === 'ArrowUp' && history.length > 0 && atNewest) {
        e.preventDefault();
        const saved = state.index === -1 ? text : state.saved;
        const step = recall(history, state.index, saved, 'older');
        recallState.current = { index: step.index, saved };
        setText(step.text);
      } else if (e.key === 'ArrowDown' && state.index >= 0) {
        e.preventDefault();
        const step = recall(history, state.index, state.saved, 'newer');
        recallState.current = { index: step.index, saved: state.saved };
        setText(step.text);
      }
    }
  };

  const warning = work.quota ? quotaWarning(work.quota, Date.now()) : null;
  const placeholder = connected
    ? t('input.placeholder_open', '输入消息,Enter 发送,Shift+Enter 换行,/ 打开命令')
    : t('input.placeholder_offline', '网关未连接,消息会在重连后发送');

  return (
    <div
      className="border-t border-zinc-800 p-2"
      onDragOver={(e) => {
        e.preventDefault();
      }}
      onDrop={(e) => {
        e.preventDefault();
        if (e.dataTransfer.files.length > 0) {
          addFiles(e.dataTransfer.files);
          return;
        }
        const dropped = droppedText(
          e.dataTransfer.getData('text/uri-list') || e.dataTransfer.getData('text/plain'),
        );
        if (dropped !== '') update(text + dropped);
      }}
    >
      {warning && warning.level !== 'ok' ? (
        <p
          role="status"
          className={`mb-1 rounded px-2 py-1 text-xs ${warning.level === 'critical' ? 'bg-red-900/60 text-red-100' : 'text-amber-400'}`}
        >
          {warning.text}
        </p>
      ) : null}
      {work.deadLetters.length > 0 && sessionKey ? (
        <div
          role="alert"
          className="mb-2 rounded border border-red-500 bg-red-950/40 p-2 text-xs text-red-100"
        >
          <div className="flex items-center gap-2">
            <span>{deadLetterSummary(work.deadLetters.length)}</span>
            <Button
              size="sm"
              variant="tertiary"
              aria-label="清空"
              onPress={() => {
                work.queue.discard(sessionKey);
                work.refreshQueue();
              }}
            >
              <span title="全部丢弃">清空</span>
            </Button>
          </div>
          <ul className="mt-1 space-y-1">
            {work.deadLetters.slice(0, 3).map((m) => (
              <li key={m.id} className="flex items-center gap-2">
                <span className="truncate" title={m.lastErrorMessage}>
                  {m.message}
                </span>
                <Button
                  size="sm"
                  variant="tertiary"
                  onPress={() => {
                    work.queue.retry(sessionKey, m.id);
                    work.refreshQueue();
                    void work.flush();
                  }}
                >
                  重试
                </Button>
                <Button
                  size="sm"
                  variant="tertiary"
                  aria-label="丢弃"
                  onPress={() => {
                    work.queue.discard(sessionKey, m.id);
                    work.refreshQueue();
                  }}
                >
                  <Trash2 size={12} aria-hidden />
                </Button>
              </li>
            ))}
          </ul>
          {work.deadLetters.length > 3 ? <p>…还有 {work.deadLetters.length - 3} 条</p> : null}
        </div>
      ) : null}
      {attachments.length > 0 ? (
        <ul className="mb-2 flex flex-wrap gap-2" aria-label="附件">
          {attachments.map((a) => (
            <li
              key={a.id}
              className="flex items-center gap-1 rounded border border-zinc-700 px-2 py-1 text-xs"
            >
              {a.status === 'uploading' ? (
                <Spinner size="sm" aria-label="上传中" />
              ) : a.status === 'failed' ? (
                <X size={12} className="text-red-500" aria-label="失败" />
              ) : (
                <Check size={12} className="text-green-500" aria-label="已上传" />
              )}
              {a.previewDataUrl ? (
                <img src={a.previewDataUrl} alt="" className="h-6 w-6 rounded object-cover" />
              ) : null}
              <span>{a.filename}</span>
              {a.errorMessage ? <span className="text-red-400">{a.errorMessage}</span> : null}
              <button
                type="button"
                aria-label={`移除 ${a.filename}`}
                className="rounded px-1 hover:bg-zinc-700"
                onClick={() => {
                  setAttachments((all) => all.filter((x) => x.id !== a.id));
                }}
              >
                <X size={12} aria-hidden />
              </button>
            </li>
          ))}
        </ul>
      ) : null}
      <div className="relative">
        {mentionList.length > 0 ? (
          <ul
            role="listbox"
            aria-label="提及"
            className="absolute bottom-full mb-1 w-72 rounded border border-zinc-700 bg-zinc-900 text-sm shadow-lg"
          >
            {mentionList.map((o, i) => (
              <li
                key={`${o.kind}:${o.id}`}
                role="option"
                aria-selected={i === mentionIndex % mentionList.length}
                className={`flex cursor-pointer items-center gap-2 px-2 py-1 ${i === mentionIndex % mentionList.length ? 'bg-zinc-700' : ''}`}
                onMouseDown={(e) => {
                  e.preventDefault();
                  pickMention(o);
                }}
              >
                {o.kind === 'agent' ? (
                  <Bot size={14} aria-hidden />
                ) : (
                  <Sparkles size={14} aria-hidden />
                )}
                <span className="font-mono">{o.id}</span>
                <span className="text-zinc-400">{o.label}</span>
                {o.description ? (
                  <span className="truncate text-xs text-zinc-500">{o.description}</span>
                ) : null}
              </li>
            ))}
          </ul>
        ) : slashList.length > 0 ? (
          <ul
            role="listbox"
            aria-label="命令"
            className="absolute bottom-full mb-1 max-h-64 w-96 overflow-y-auto rounded border border-zinc-700 bg-zinc-900 text-sm shadow-lg"
          >
            {slashList.map((c, i) => (
              <li
                key={c.name}
                role="option"
                aria-selected={i === slashIndex % slashList.length}
                className={`flex cursor-pointer items-center gap-2 px-2 py-1 ${i === slashIndex % slashList.length ? 'bg-zinc-700' : ''}`}
                onMouseDown={(e) => {
                  e.preventDefault();
                  pickCommand(c.name);
                }}
              >
                <span className="font-mono">{c.name}</span>
                <span className="text-zinc-400">{c.help}</span>
                <span className="ml-auto text-xs text-zinc-500">{c.category}</span>
              </li>
            ))}
          </ul>
        ) : null}
        <div className="flex items-end gap-2">
          <Button
            isIconOnly
            size="sm"
            variant="tertiary"
            aria-label={t('input.attachment_button', '添加附件')}
            onPress={() => files.current?.click()}
          >
            <Paperclip size={16} aria-hidden />
          </Button>
          <input
            ref={files}
            type="file"
            multiple
            hidden
            onChange={(e) => {
              if (e.target.files) addFiles(e.target.files);
              e.target.value = '';
            }}
          />
          <textarea
            ref={field}
            aria-label="消息"
            rows={1}
            value={text}
            disabled={sending}
            placeholder={placeholder}
            className="max-h-[200px] min-h-9 flex-1 resize-none rounded border border-zinc-700 bg-zinc-900 px-2 py-1.5 text-sm"
            onChange={(e) => {
              recallState.current = { index: -1, saved: '' };
              setMentionIndex(0);
              setSlashIndex(0);
              update(e.target.value, e.target.selectionStart);
            }}
            onSelect={(e) => {
              setCursor(e.currentTarget.selectionStart);
            }}
            onKeyDown={onKeyDown}
            onPaste={(e) => {
              if (e.clipboardData.files.length > 0) {
                e.preventDefault();
                addFiles(e.clipboardData.files);
              }
            }}
          />
          {props.streaming ? (
            <Button
              size="sm"
              variant="danger"
              onPress={() => {
                view.abort();
              }}
              aria-label={t('input.abort_button', '停止')}
            >
              <Square size={14} aria-hidden />
            </Button>
          ) : (
            <span title={uploading ? '附件上传中…' : undefined}>
              <Button
                size="sm"
                isDisabled={sending || uploading || text.trim() === ''}
                onPress={() => void send()}
              >
                {t('input.send_button', '发送')}
              </Button>
            </span>
          )}
        </div>
      </div>
      <p className="mt-1 flex flex-wrap gap-3 text-xs text-zinc-500">
        <span>{t('input.governance_notice', '对话内容会按企业策略留存与审计')}</span>
        {work.pending.length > 0 ? (
          <span role="status">
            {`${work.pending.length} ${t('input.queue_pending', '条消息待发送')}`}
          </span>
        ) : null}
        <span>
          {t('input.think_label', '思考')}: {props.thinkingLevel ?? 'medium'}
        </span>
        <span>
          {t('input.agent_label', 'Agent')}: {props.activeAgentId ?? '未选'}
        </span>
      </p>
    </div>
  );
}
