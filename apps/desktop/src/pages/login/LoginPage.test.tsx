import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createQueryClient } from '@/api/queryClient';
import { DataProviders } from '@/test/render';
import { TestServer, json } from '@/test/server';
import { readHistory, recordLogin } from './history';
import { ENFORCE_DELAY_MS, LoginPage } from './LoginPage';
import type { LoginPageProps } from './LoginPage';
import { builtInPasswordStore } from './passwordStore';
import type { PasswordStore } from './passwordStore';

const API = 'http://127.0.0.1:4200/api/v1';

function renderPage(props: Partial<LoginPageProps> = {}): {
  onSubmit: ReturnType<typeof vi.fn>;
  onLoginSuccess: ReturnType<typeof vi.fn>;
} {
  const onSubmit = vi.fn(() => Promise.resolve());
  const onLoginSuccess = vi.fn();
  render(
    <DataProviders client={createQueryClient()}>
      <LoginPage
        appName="Orvane Quilora"
        brandGradient={['#9B6970', '#85535B']}
        onSubmit={onSubmit}
        onLoginSuccess={onLoginSuccess}
        onSavePasswordPrompt={() => Promise.resolve(false)}
        {...props}
      />
    </DataProviders>,
  );
  return { onSubmit, onLoginSuccess };
}

const field = {
  company: (): HTMLElement => screen.getByLabelText('公司名称'),
  username: (): HTMLElement => screen.getByLabelText('用户名'),
  password: (): HTMLElement => screen.getByLabelText('密码'),
  submit: (): HTMLElement => screen.getByTestId('login-submit'),
};

async function fill(company: string, username: string, password: string): Promise<void> {
  if (company) await userEvent.type(field.company(), company);
  if (username) await userEvent.type(field.username(), username);
  if (password) await userEvent.type(field.password(), password);
}

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
});

describe('submitting', () => {
  it('trims company and user name and sends the password as typed', async () => {
    const { onSubmit, onLoginSuccess } = renderPage();
    await fill('  demo ', ' ann ', ' pass word ');
    await userEvent.click(field.submit());
    await waitFor(() => {
      expect(onLoginSuccess).toHaveBeenCalledOnce();
    });
    expect(onSubmit).toHaveBeenCalledWith('demo', 'ann', ' pass word ');
    expect(readHistory().records).toEqual([{ company: 'demo', username: 'ann' }]);
  });

  it('refuses a password of spaces with the fill-all text and sends nothing', async () => {
    const { onSubmit } = renderPage();
    await fill('demo', 'ann', '   ');
    await userEvent.click(field.submit());
    expect(screen.getByTestId('login-error')).toHaveTextContent('请填写所有字段');
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it('keeps the button disabled until every field holds something; Enter moves on, then submits', async () => {
    const { onSubmit } = renderPage();
    expect(field.submit()).toBeDisabled();
    await userEvent.type(field.company(), 'demo{Enter}');
    expect(field.username()).toHaveFocus();
    await userEvent.keyboard('ann{Enter}');
    expect(field.password()).toHaveFocus();
    expect(field.submit()).toBeDisabled();
    await userEvent.keyboard('pw{Enter}');
    await waitFor(() => {
      expect(onSubmit).toHaveBeenCalledWith('demo', 'ann', 'pw');
    });
  });

  it.each([
    [
      'the sign-in fails with a message',
      () => Promise.reject(new Error('账号已停用')),
      undefined,
      '账号已停用',
    ],
    [
      'the sign-in fails without one',
      () => Promise.reject(new Error('')),
      undefined,
      '登录失败,请重试',
    ],
    [
      'the shared-session write fails',
      () => Promise.resolve(),
      () => Promise.reject(new Error('session lock busy')),
      'session lock busy',
    ],
  ])(
    'shows the failure when %s, and records nothing',
    async (_name, onSubmit, pendingSessionWrite, text) => {
      const { onLoginSuccess } = renderPage({ onSubmit, pendingSessionWrite });
      await fill('demo', 'ann', 'pw');
      await userEvent.click(field.submit());
      expect(await screen.findByTestId('login-error')).toHaveTextContent(text);
      expect(onLoginSuccess).not.toHaveBeenCalled();
      expect(readHistory().records).toEqual([]);
      expect(field.submit()).toBeEnabled();
    },
  );

  it('offers to save and saves the password before handing over to success', async () => {
    const order: string[] = [];
    const save = vi.fn(() => {
      order.push('save');
      return Promise.resolve();
    });
    const store: PasswordStore = { load: () => Promise.resolve(null), save, clear: vi.fn() };
    renderPage({
      passwordStore: store,
      onSubmit: () => {
        order.push('submit');
        return Promise.resolve();
      },
      pendingSessionWrite: () => {
        order.push('write');
        return Promise.resolve();
      },
      onSavePasswordPrompt: (c, u) => {
        order.push(`ask ${c} ${u}`);
        return Promise.resolve(true);
      },
      onLoginSuccess: () => order.push('success'),
    });
    await fill('demo', 'ann', 'pw');
    await userEvent.click(field.submit());
    await waitFor(() => {
      expect(order).toContain('success');
    });
    expect(order).toEqual(['submit', 'write', 'ask demo ann', 'save', 'success']);
    expect(save).toHaveBeenCalledWith('demo', 'ann', 'pw');
  });

  it('asks through the confirmation dialog when no prompt is given', async () => {
    const { onLoginSuccess } = renderPage({ onSavePasswordPrompt: undefined });
    await fill('demo', 'ann', 'pw');
    await userEvent.click(field.submit());
    const dialog = await screen.findByRole('dialog', { name: '是否保存密码到本设备？' });
    expect(onLoginSuccess).not.toHaveBeenCalled();
    await userEvent.click(screen.getByRole('button', { name: '保存' }));
    await waitFor(() => {
      expect(onLoginSuccess).toHaveBeenCalledOnce();
    });
    expect(dialog).not.toBeInTheDocument();
    expect(await builtInPasswordStore.load('demo', 'ann')).toBe('pw');
  });
});

describe('history and saved passwords on the page', () => {
  it('prefills the newest pair with its saved password, and the note clears it', async () => {
    recordLogin('older', 'x');
    recordLogin('demo', 'ann');
    await builtInPasswordStore.save('demo', 'ann', 'kept');
    renderPage();
    expect(field.company()).toHaveValue('demo');
    expect(field.username()).toHaveValue('ann');
    await waitFor(() => expect(field.password()).toHaveValue('kept'));
    await userEvent.click(screen.getByRole('button', { name: '已保存密码 · 点击清除' }));
    expect(field.password()).toHaveValue('');
    expect(await builtInPasswordStore.load('demo', 'ann')).toBeNull();
  });

  it('choosing a company from the list fills its user name; removing the current one empties the fields', async () => {
    recordLogin('acme', 'bob');
    recordLogin('demo', 'ann');
    renderPage();
    await userEvent.click(field.company());
    expect(screen.getAllByRole('option').map((o) => o.textContent)).toEqual(['demo', 'acme']);
    await userEvent.click(screen.getByRole('option', { name: /acme/ }));
    expect(field.company()).toHaveValue('acme');
    expect(field.username()).toHaveValue('bob');

    await userEvent.click(field.company());
    await userEvent.click(screen.getByRole('button', { name: '删除 acme 的登录历史' }));
    expect(field.company()).toHaveValue('');
    expect(field.username()).toHaveValue('');
    expect(readHistory().records.map((r) => r.company)).toEqual(['demo']);
  });

  it('works by keyboard: arrows pick a company, Delete removes the highlighted one', async () => {
    recordLogin('acme', 'bob');
    recordLogin('demo', 'ann');
    renderPage();
    await userEvent.click(field.company());
    await userEvent.keyboard('{ArrowDown}{ArrowDown}{Enter}');
    expect(field.company()).toHaveValue('acme');
    expect(field.username()).toHaveValue('bob');
    expect(field.company()).toHaveFocus();
    await userEvent.keyboard('{ArrowDown}{Delete}');
    expect(readHistory().records.map((r) => r.company)).toEqual(['acme']);
    await userEvent.keyboard('{Escape}{Enter}');
    expect(field.username()).toHaveFocus();
  });

  it("follows another window's change of the history", async () => {
    renderPage();
    expect(field.company()).not.toHaveAttribute('role', 'combobox');
    recordLogin('acme', 'bob');
    act(() => {
      window.dispatchEvent(new StorageEvent('storage', { key: 'orvane_login_history' }));
    });
    await userEvent.click(field.company());
    expect(screen.getByRole('option', { name: /acme/ })).toBeInTheDocument();
  });

  it('typing a user name empties the password; clearing the history empties everything', async () => {
    recordLogin('demo', 'ann');
    await builtInPasswordStore.save('demo', 'ann', 'kept');
    renderPage();
    await waitFor(() => expect(field.password()).toHaveValue('kept'));
    await userEvent.type(field.username(), 'x');
    expect(field.password()).toHaveValue('');
    await userEvent.click(screen.getByRole('button', { name: '清除本设备登录历史' }));
    expect(field.company()).toHaveValue('');
    expect(field.company()).not.toHaveAttribute('role', 'combobox');
    expect(localStorage.getItem('orvane_login_history')).toBeNull();
    expect(sessionStorage.getItem('orvane_enc_key')).toBeNull();
  });
});

describe('single sign-on', () => {
  let server: TestServer;
  let checks: { company: string | null; at: number }[];
  beforeEach(() => {
    checks = [];
    server = new TestServer().install();
    server.on('GET /api/v1/auth/sso/enforce-status', (x) => {
      const company = x.url.searchParams.get('company');
      checks.push({ company, at: Date.now() });
      return company === 'sso co'
        ? json({ enforced: true, provider: 'feishu' })
        : json({ enforced: false });
    });
  });
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it('hides the password sign-in once the check answers, no sooner than the delay after typing stops', async () => {
    renderPage({ ssoApiBase: API, ssoProviders: ['feishu', 'dingtalk', 'wecom'] });
    // What the field held when: a check may only ask about a text that stood
    // unchanged for the delay. Typed briskly that is the whole name alone; on
    // a busy machine a pause between two keys may settle a part of it first.
    const inputs: { value: string; at: number }[] = [];
    field.company().addEventListener('input', (e) => {
      inputs.push({ value: (e.target as HTMLInputElement).value, at: Date.now() });
    });
    const checkedOnlySettledTexts = (): void => {
      for (const check of checks) {
        const held = inputs.filter((i) => i.at <= check.at).at(-1);
        expect(held?.value.trim()).toBe(check.company);
        expect(check.at - (held?.at ?? 0)).toBeGreaterThanOrEqual(ENFORCE_DELAY_MS - 10);
      }
    };
    await userEvent.type(field.company(), 'sso co');
    expect(await screen.findByTestId('login-enforced-hint')).toHaveTextContent(
      '该企业已启用强制 SSO 登录,请使用下方第三方账号登录',
    );
    expect(checks.at(-1)?.company).toBe('sso co');
    checkedOnlySettledTexts();
    expect(screen.queryByLabelText('用户名')).toBeNull();
    expect(screen.queryByTestId('login-submit')).toBeNull();
    for (const request of server.sent('/auth/sso/enforce-status'))
      expect(request.headers.get('authorization')).toBeNull();

    const before = checks.length;
    await userEvent.clear(field.company());
    await userEvent.type(field.company(), 'demo');
    await waitFor(() => {
      expect(checks.at(-1)?.company).toBe('demo');
    });
    expect(checks.slice(before).map((c) => c.company)).not.toContain('sso co');
    checkedOnlySettledTexts();
    expect(field.username()).toBeInTheDocument();
    expect(field.submit()).toBeInTheDocument();
  });

  it.each([
    ['a failure status', () => new Response('no', { status: 500 })],
    ['a body that is not JSON', () => new Response('<html>', { status: 200 })],
  ])('treats %s as not enforced', async (_name, answer) => {
    server.on('GET /api/v1/auth/sso/enforce-status', (x) => {
      checks.push({ company: x.url.searchParams.get('company'), at: Date.now() });
      return answer();
    });
    renderPage({ ssoApiBase: API, ssoProviders: ['feishu'] });
    await userEvent.type(field.company(), 'sso co');
    // A pause between two keys on a busy machine may check a part of the name first.
    await waitFor(() => {
      expect(checks.at(-1)?.company).toBe('sso co');
    });
    expect(screen.queryByTestId('login-enforced-hint')).toBeNull();
    expect(field.username()).toBeInTheDocument();
  });

  it('checks nothing without providers', async () => {
    renderPage({ ssoApiBase: API });
    await userEvent.type(field.company(), 'sso co');
    await new Promise((r) => setTimeout(r, ENFORCE_DELAY_MS + 100));
    expect(checks).toEqual([]);
    expect(screen.queryByRole('button', { name: '使用飞书登录' })).toBeNull();
  });

  it('asks for the company first, then hands off to the provider with returnTo and slug', async () => {
    const assign = vi.fn();
    vi.stubGlobal('location', { assign, origin: 'orvane://app', href: 'orvane://app/login' });
    renderPage({
      ssoApiBase: API,
      ssoProviders: ['feishu', 'dingtalk', 'wecom'],
      ssoApp: 'console',
    });
    await userEvent.click(screen.getByRole('button', { name: '使用钉钉登录' }));
    expect(screen.getByTestId('login-error')).toHaveTextContent(
      '请先输入公司名称,再使用第三方账号登录',
    );
    expect(assign).not.toHaveBeenCalled();

    await userEvent.type(field.company(), ' demo ');
    await userEvent.click(screen.getByTestId('login-sso-dingtalk'));
    expect(assign).toHaveBeenCalledOnce();
    const url = new URL(String(assign.mock.calls[0]?.[0]));
    expect(`${url.origin}${url.pathname}`).toBe(
      `${API.replace('/api/v1', '')}/api/v1/auth/sso/dingtalk/authorize`,
    );
    expect(Object.fromEntries(url.searchParams)).toEqual({
      returnTo: 'orvane://app',
      slug: 'demo',
      app: 'console',
    });
    for (const p of ['feishu', 'dingtalk', 'wecom'])
      expect(screen.getByTestId(`login-sso-${p}`)).toBeDisabled();
    expect(sessionStorage.getItem('orvane_login_sso_company')).toBe('demo');
  });
});
