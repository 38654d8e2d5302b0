import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { Toaster } from 'react-hot-toast';
import { describe, expect, it } from 'vitest';
import { Composer, type ComposerProps, type ComposerView } from './Composer';
import { queueKey, QUEUE_LIMIT } from './queue';

type Call = [string, Record<string, unknown> | undefined];

function setup(
  overrides: Partial<ComposerProps> = {},
  answers: Record<string, (p?: Record<string, unknown>) => unknown> = {},
) {
  const calls: Call[] = [];
  const events: string[] = [];
  const gateway = {
    call: <T,>(method: string, params?: Record<string, unknown>): Promise<T> => {
      calls.push([method, params]);
      const answer = answers[method];
      if (!answer) return Promise.resolve({} as T);
      try {
        return Promise.resolve(answer(params) as T);
      } catch (e) {
        return Promise.reject(e as Error);
      }
    },
  };
  let next = 0;
  const view: ComposerView = {
    addUserMessage: (text) => {
      events.push(`user ${text}`);
      return `local-${next++}`;
    },
    removeMessage: (id) => events.push(`remove ${id}`),
    addPlaceholder: () => events.push('placeholder'),
    removePlaceholder: () => events.push('remove placeholder'),
    abort: () => events.push('abort'),
    note: (text) => events.push(`note ${text}`),
    clearSession: () => events.push('clear session'),
    selectSession: (key) => events.push(`select ${key}`),
    closePanels: () => undefined,
    exportSession: () => events.push('export'),
    clearMessages: () => events.push('clear'),
    showLogs: () => events.push('logs'),
  };
  const props: ComposerProps = {
    gateway,
    connected: true,
    connectionStatus: 'open',
    sessionKey: 'agent:main:main',
    configLoaded: true,
    agents: [{ id: 'main', name: 'Main', description: '' }],
    skills: [],
    models: [],
    activeAgentId: 'main',
    modelId: null,
    thinkingLevel: 'medium',
    streaming: false,
    titledSessions: new Set(),
    view,
    ...overrides,
  };
  const utils = render(
    <>
      <Composer {...props} />
      <Toaster />
    </>,
  );
  return { ...utils, calls, events, props, field: screen.getByRole('textbox', { name: '消息' }) };
}

const sends = (calls: Call[]) => calls.filter(([m]) => m === 'chat.send').map(([, p]) => p);

describe('composer', () => {
  it('sends on Enter, not on Shift+Enter nor while an input method composes', async () => {
    const { field, calls, events } = setup();
    await userEvent.type(field, 'hello{Shift>}{Enter}{/Shift}there');
    expect(sends(calls)).toHaveLength(0);
    fireEvent.keyDown(field, { key: 'Enter', isComposing: true });
    expect(sends(calls)).toHaveLength(0);
    await userEvent.keyboard('{Enter}');
    await waitFor(() => {
      expect(sends(calls)).toHaveLength(1);
    });
    expect(sends(calls)[0]).toMatchObject({
      sessionKey: 'agent:main:main',
      message: 'hello\nthere',
      deliver: false,
    });
    expect(events).toEqual(['user hello\nthere', 'placeholder']);
    expect(field).toHaveValue('');
    expect(localStorage.getItem('openclaw:input-history:agent:main:main')).toBe(
      '["hello\\nthere"]',
    );
    // The first send names the conversation.
    await waitFor(() => {
      expect(calls.some(([m, p]) => m === 'sessions.patch' && p?.label === 'hello')).toBe(true);
    });
  });

  it('puts the text back and says why when the send fails', async () => {
    const { field, events } = setup(
      {},
      {
        'chat.send': () => {
          throw new Error('gateway said no');
        },
      },
    );
    await userEvent.type(field, 'keep me{Enter}');
    expect(await screen.findByText('发送失败: gateway said no')).toBeInTheDocument();
    expect(field).toHaveValue('keep me');
    expect(events).toEqual(['user keep me', 'placeholder', 'remove local-0', 'remove placeholder']);
  });

  it('queues while offline and sends with the same key once connected', async () => {
    const { field, calls, events, props, rerender } = setup({
      connected: false,
      connectionStatus: 'closed',
    });
    await userEvent.type(field, 'later{Enter}');
    expect(events).toEqual(['user later ⏳']);
    expect(field).toHaveValue('');
    const stored = JSON.parse(localStorage.getItem(queueKey('agent:main:main')) ?? '[]') as {
      idempotencyKey: string;
    }[];
    expect(stored).toHaveLength(1);
    expect(screen.getByText('1 条消息待发送')).toBeInTheDocument();
    rerender(
      <>
        <Composer {...props} connected connectionStatus="open" />
        <Toaster />
      </>,
    );
    await waitFor(() => {
      expect(sends(calls)).toEqual([
        {
          sessionKey: 'agent:main:main',
          message: 'later',
          deliver: false,
          idempotencyKey: stored[0]?.idempotencyKey,
        },
      ]);
    });
    await waitFor(() => {
      expect(localStorage.getItem(queueKey('agent:main:main'))).toBeNull();
    });
  });

  it('keeps the text when the offline queue is full', async () => {
    const full = Array.from({ length: QUEUE_LIMIT }, (_, i) => ({
      id: `q_${i}`,
      sessionKey: 'agent:main:main',
      message: `m${i}`,
      idempotencyKey: `k${i}`,
      queuedAt: 0,
      attempts: 0,
    }));
    localStorage.setItem(queueKey('agent:main:main'), JSON.stringify(full));
    const { field, events } = setup({ connected: false, connectionStatus: 'closed' });
    await userEvent.type(field, 'no room{Enter}');
    expect(field).toHaveValue('no room');
    expect(events).toEqual([]);
  });

  it('stops the run on /abort and sends /reset to the agent as text', async () => {
    const { field, calls, events } = setup();
    await userEvent.type(field, '/abort{Enter}');
    expect(events).toEqual(['abort']);
    await userEvent.type(field, '/reset{Enter}');
    await waitFor(() => {
      expect(sends(calls).map((p) => p?.message)).toEqual(['/reset']);
    });
  });

  it('keeps a draft per session', async () => {
    const { field, props, rerender } = setup();
    await userEvent.type(field, 'draft one');
    expect(localStorage.getItem('openclaw:draft:agent:main:main')).toBe('draft one');
    rerender(<Composer {...props} sessionKey="agent:main:other" />);
    await waitFor(() => {
      expect(field).toHaveValue('');
    });
    rerender(<Composer {...props} sessionKey="agent:main:main" />);
    await waitFor(() => {
      expect(field).toHaveValue('draft one');
    });
  });

  it('warns in red when the personal quota is nearly spent', async () => {
    setup(
      {},
      {
        'quota.me': () => ({
          perUserDailyUsed: 96,
          perUserDailyLimit: 100,
          dailyTokenUsed: 50,
          dailyTokenLimit: 100,
          resetAt: Date.now() + 90 * 60_000,
        }),
      },
    );
    expect(
      await screen.findByText(/^今日 LLM 用量已达 96%\(个人配额\) · 1h 30m 后重置$/),
    ).toBeInTheDocument();
  });

  it('fails an unsupported file at once and uploads an accepted one', async () => {
    const { container, calls } = setup({}, { 'attachments.upload': () => ({ token: 'tok-1' }) });
    const input = container.querySelector('input[type="file"]') as HTMLInputElement;
    await act(async () => {
      await userEvent.upload(
        input,
        [
          new File(['MZ'], 'setup.exe', { type: 'application/x-msdownload' }),
          new File(['# hi'], 'a.md', { type: 'text/markdown' }),
        ],
        { applyAccept: false },
      );
    });
    expect(await screen.findByText('不支持的 MIME: application/x-msdownload')).toBeInTheDocument();
    await waitFor(() => {
      expect(screen.getByLabelText('已上传')).toBeInTheDocument();
    });
    expect(calls.find(([m]) => m === 'attachments.upload')?.[1]).toMatchObject({
      filename: 'a.md',
      mime: 'text/markdown',
      size: 4,
    });
  });
});
