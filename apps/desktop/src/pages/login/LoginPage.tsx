import { Button } from '@heroui/react';
import { useQuery } from '@tanstack/react-query';
import { Eye, EyeOff, ShieldCheck } from 'lucide-react';
import { useCallback, useContext, useEffect, useMemo, useRef, useState } from 'react';
import type { ReactElement, ReactNode } from 'react';
import { enforceStatusQuery } from '@/api/queries/auth';
import { ConfirmContext } from '@/components/confirm';
import { useSettled } from '@/components/settled';
import { SSO_COMPANY_KEY } from '@/session/types';
import { CompanyField } from './CompanyField';
import {
  HISTORY_KEY,
  clearHistory,
  readHistory,
  recordLogin,
  removeCompany,
  usernameFor,
} from './history';
import type { LoginHistory } from './history';
import { builtInPasswordStore, forgetEncryptionKey } from './passwordStore';
import type { PasswordStore } from './passwordStore';
import { SSO_PROVIDERS } from './providers';
import type { SsoProvider } from './providers';
import { ssoAuthorizeUrl } from './ssoEnforce';
import { LOGIN_TEXTS, defaultTranslate } from './texts';
import type { LoginTextKey, Translate } from './texts';

export const ENFORCE_DELAY_MS = 600;
const STYLE_ID = 'orvane-auth-loginpage-style';
/** The company typed before leaving for a single sign-on, shown again on return. */
const DEFAULT_FOOTER = `© ${import.meta.env.VITE_QUILORA_OPERATOR ?? '澜栈科技'} · Orvane`;

export interface LoginPageProps {
  appName: string;
  appSubtitle?: string;
  brandGradient: readonly [string, string];
  logo?: ReactNode;
  /** Signs in; resolves when the tokens are stored, fails with a message. */
  onSubmit: (company: string, username: string, password: string) => Promise<unknown>;
  /** The shared-session write started by `onSubmit`, awaited before success counts. */
  pendingSessionWrite?: () => Promise<unknown>;
  onLoginSuccess: () => void;
  defaultCompany?: string;
  t?: Translate;
  footer?: ReactNode;
  showFeatureChips?: boolean;
  ssoProviders?: readonly SsoProvider[];
  ssoApiBase?: string;
  ssoApp?: string;
  registerHref?: string;
  autocompletePopoverBg?: string;
  onSavePasswordPrompt?: (company: string, username: string) => Promise<boolean>;
  bgClassName?: string;
  bgOverlay?: ReactNode;
  submitButtonClassName?: string;
  logoBoxClassName?: string;
  passwordStore?: PasswordStore;
}

const FIELD =
  'w-full rounded-lg border border-white/20 bg-white/10 px-3 py-2 text-sm text-white placeholder:text-white/60 outline-none focus:border-white/60';

const PAGE_STYLE = `
.orvane-login-scroll{scrollbar-width:none}
.orvane-login-scroll::-webkit-scrollbar{display:none}
@keyframes orvane-login-pulse{0%,100%{transform:scale(1)}50%{transform:scale(1.08)}}
.orvane-login-pulse{animation:orvane-login-pulse 1s ease-in-out infinite}
@media (prefers-reduced-motion: reduce){.orvane-login-pulse{animation:none}}
`;

function readSessionItem(key: string): string | null {
  try {
    return window.sessionStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeSessionItem(key: string, value: string | null): void {
  try {
    if (value === null) window.sessionStorage.removeItem(key);
    else window.sessionStorage.setItem(key, value);
  } catch {
    // a convenience only
  }
}

/** What the page starts with: the default company, a company left for a single sign-on, else the newest. */
function prefill(defaultCompany: string | undefined): {
  history: LoginHistory;
  company: string;
  username: string;
} {
  const history = readHistory();
  const returning = readSessionItem(SSO_COMPANY_KEY);
  const company = (defaultCompany ?? returning ?? history.records[0]?.company ?? '').trim();
  return { history, company, username: (company && usernameFor(history, company)) || '' };
}

function errorMessage(e: unknown): string {
  if (e instanceof Error && e.message) return e.message;
  if (typeof e === 'string' && e) return e;
  return '';
}

export function LoginPage(props: LoginPageProps): ReactElement {
  const t = props.t ?? defaultTranslate;
  const tx = useCallback((key: LoginTextKey) => t(key, LOGIN_TEXTS[key]), [t]);
  const store = props.passwordStore ?? builtInPasswordStore;
  const providers = useMemo(() => props.ssoProviders ?? [], [props.ssoProviders]);
  const { ssoApiBase } = props;
  // The built-in offer needs a page confirm; without one (and no prompt) nothing is offered.
  const confirm = useContext(ConfirmContext);

  const [initial] = useState(() => prefill(props.defaultCompany));
  const [history, setHistory] = useState<LoginHistory>(initial.history);
  const [company, setCompany] = useState(initial.company);
  const [username, setUsername] = useState(initial.username);
  const [password, setPassword] = useState('');
  const [savedPassword, setSavedPassword] = useState<string | null>(null);
  const [showPassword, setShowPassword] = useState(false);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const [ssoPending, setSsoPending] = useState<SsoProvider | null>(null);

  const usernameRef = useRef<HTMLInputElement>(null);
  const passwordRef = useRef<HTMLInputElement>(null);
  // Each change of the pair starts a new load; an older load never fills the field.
  const loadSeq = useRef(0);

  const loadSaved = useCallback(
    (c: string, u: string) => {
      const seq = ++loadSeq.current;
      void store.load(c, u).then(
        (found) => {
          if (seq !== loadSeq.current || found === null) return;
          setPassword(found);
          setSavedPassword(found);
        },
        () => undefined,
      );
    },
    [store],
  );

  const forgetPassword = (): void => {
    loadSeq.current++;
    setPassword('');
    setSavedPassword(null);
  };

  // Page-wide effects: its style element, no body scrolling while shown.
  useEffect(() => {
    let style = document.getElementById(STYLE_ID);
    const created = !style;
    if (!style) {
      style = document.createElement('style');
      style.id = STYLE_ID;
      style.textContent = PAGE_STYLE;
      document.head.appendChild(style);
    }
    const overflow = document.body.style.overflow;
    document.body.style.overflow = 'hidden';
    return () => {
      document.body.style.overflow = overflow;
      if (created) style.remove();
    };
  }, []);

  // Fill the saved password of the prefilled pair, then follow other windows'
  // changes to the history.
  useEffect(() => {
    writeSessionItem(SSO_COMPANY_KEY, null);
    if (initial.company && initial.username) loadSaved(initial.company, initial.username);
    const onStorage = (e: StorageEvent): void => {
      if (e.key === null || e.key === HISTORY_KEY) setHistory(readHistory());
    };
    window.addEventListener('storage', onStorage);
    return () => {
      window.removeEventListener('storage', onStorage);
    };
  }, [initial, loadSaved]);

  // Single sign-on enforcement, checked once the company has settled.
  const trimmedCompany = company.trim();
  const checkEnforcement = Boolean(ssoApiBase) && providers.length > 0;
  const settled = useSettled(trimmedCompany, ENFORCE_DELAY_MS, '');
  const enforcement = useQuery({
    ...enforceStatusQuery(ssoApiBase ?? '', settled),
    enabled: checkEnforcement && settled !== '',
  });
  const enforced =
    checkEnforcement && settled === trimmedCompany && enforcement.data?.enforced === true;

  const changeCompany = (value: string): void => {
    setCompany(value);
    setError('');
    forgetPassword();
    const user = usernameFor(history, value.trim());
    setUsername(user ?? '');
    if (user) loadSaved(value.trim(), user);
  };

  const removeFromHistory = (c: string): void => {
    setHistory(removeCompany(c));
    if (c === company.trim()) {
      setCompany('');
      setUsername('');
      forgetPassword();
    }
  };

  const clearAll = (): void => {
    clearHistory();
    forgetEncryptionKey();
    setHistory({ records: [], savedPasswords: {} });
    setCompany('');
    setUsername('');
    forgetPassword();
  };

  const submit = async (): Promise<void> => {
    if (busy) return;
    const c = company.trim();
    const u = username.trim();
    if (!c || !u || !password.trim()) {
      setError(tx('login.fillAll'));
      return;
    }
    setError('');
    setBusy(true);
    try {
      await props.onSubmit(c, u, password);
      await props.pendingSessionWrite?.();
      setHistory(recordLogin(c, u));
      // Offer to save before the success hand-off, which may reload the page.
      if ((await store.load(c, u)) === null) {
        const yes = props.onSavePasswordPrompt
          ? await props.onSavePasswordPrompt(c, u)
          : confirm !== null &&
            (await confirm({
              title: tx('login.savePasswordPrompt'),
              confirmText: tx('login.savePasswordYes'),
              cancelText: tx('login.savePasswordNo'),
            })) !== false;
        if (yes) await store.save(c, u, password);
      }
      props.onLoginSuccess();
    } catch (e) {
      setError(errorMessage(e) || tx('login.loginFailed'));
    } finally {
      setBusy(false);
    }
  };

  const startSso = (provider: SsoProvider): void => {
    if (!ssoApiBase || ssoPending !== null) return;
    if (!trimmedCompany) {
      setError(tx('login.ssoNeedCompany'));
      return;
    }
    setError('');
    setSsoPending(provider);
    writeSessionItem(SSO_COMPANY_KEY, trimmedCompany);
    window.location.assign(
      ssoAuthorizeUrl(ssoApiBase, provider, window.location.origin, trimmedCompany, props.ssoApp),
    );
  };

  const [from, to] = props.brandGradient;
  const canSubmit = !busy && company !== '' && username !== '' && password !== '';
  const background = props.bgClassName
    ? undefined
    : {
        background: `radial-gradient(circle at 20% 20%, ${from}55, transparent 45%), radial-gradient(circle at 80% 80%, ${to}55, transparent 45%), linear-gradient(135deg, #0f0e17, #1a1825)`,
      };

  return (
    <main
      className={`orvane-login-scroll relative flex h-screen flex-col items-center overflow-y-auto px-4 py-10 text-white ${props.bgClassName ?? ''}`}
      style={background}
    >
      {props.bgClassName ? props.bgOverlay : null}
      <div className="relative z-10 my-auto flex w-full max-w-[26rem] flex-col gap-4 rounded-2xl border border-white/15 bg-white/[0.06] p-8 shadow-2xl backdrop-blur-xl">
        <div className="flex flex-col items-center gap-2 text-center">
          <div
            className={`flex h-[3.25rem] w-[3.25rem] items-center justify-center rounded-xl ${props.logoBoxClassName ?? ''}`}
            style={{ background: `linear-gradient(135deg, ${from}, ${to})` }}
          >
            {props.logo}
          </div>
          <h1 className="text-xl font-bold">{props.appName}</h1>
          {props.appSubtitle && <p className="text-sm text-white/75">{props.appSubtitle}</p>}
        </div>
        <hr className="border-white/15" />
        {props.defaultCompany && (
          <p className="text-sm text-white/80">
            {tx('login.enterprise')}
            {props.defaultCompany}
          </p>
        )}
        <form
          className="flex flex-col gap-3"
          noValidate
          onSubmit={(e) => {
            e.preventDefault();
            void submit();
          }}
        >
          <CompanyField
            label={tx('login.company')}
            placeholder={tx('login.companyPlaceholder')}
            value={company}
            companies={history.records.map((r) => r.company)}
            onChange={changeCompany}
            onRemove={removeFromHistory}
            onEnter={() => usernameRef.current?.focus()}
            popoverBg={props.autocompletePopoverBg ?? '#1a1825'}
            inputClassName={FIELD}
          />
          {enforced ? (
            <p
              data-testid="login-enforced-hint"
              role="status"
              className="rounded-lg border border-amber-300/40 bg-amber-400/10 p-3 text-sm text-amber-100"
            >
              {tx('login.ssoEnforced')}
            </p>
          ) : (
            <>
              <div className="flex flex-col gap-1.5">
                <label htmlFor="orvane-login-username" className="text-sm text-white/85">
                  {tx('login.username')}
                </label>
                <input
                  id="orvane-login-username"
                  ref={usernameRef}
                  className={FIELD}
                  value={username}
                  autoComplete="username"
                  placeholder={tx('login.usernamePlaceholder')}
                  onChange={(e) => {
                    setUsername(e.target.value);
                    forgetPassword();
                  }}
                  onBlur={() => {
                    const c = company.trim();
                    const u = username.trim();
                    if (password === '' && c && u) loadSaved(c, u);
                  }}
                  onKeyDown={(e) => {
                    if (e.key === 'Enter' && !e.nativeEvent.isComposing) {
                      e.preventDefault();
                      passwordRef.current?.focus();
                    }
                  }}
                />
              </div>
              <div className="flex flex-col gap-1.5">
                <label htmlFor="orvane-login-password" className="text-sm text-white/85">
                  {tx('login.password')}
                </label>
                <div className="relative">
                  <input
                    id="orvane-login-password"
                    ref={passwordRef}
                    className={`${FIELD} pr-10`}
                    type={showPassword ? 'text' : 'password'}
                    value={password}
                    autoComplete="current-password"
                    placeholder={tx('login.passwordPlaceholder')}
                    onChange={(e) => {
                      setPassword(e.target.value);
                      if (savedPassword !== null && e.target.value !== savedPassword) {
                        setSavedPassword(null);
                      }
                    }}
                  />
                  <button
                    type="button"
                    className="absolute top-1/2 right-2 -translate-y-1/2 rounded p-1 text-white/75 hover:text-white"
                    aria-label={showPassword ? '隐藏密码' : '显示密码'}
                    onClick={() => {
                      setShowPassword((s) => !s);
                    }}
                  >
                    {showPassword ? (
                      <EyeOff size={16} aria-hidden="true" />
                    ) : (
                      <Eye size={16} aria-hidden="true" />
                    )}
                  </button>
                </div>
                {savedPassword !== null && (
                  <button
                    type="button"
                    className="self-start text-xs text-white/75 underline-offset-2 hover:underline"
                    onClick={() => {
                      void store.clear(company.trim(), username.trim());
                      forgetPassword();
                    }}
                  >
                    {tx('login.savedPasswordHint')}
                  </button>
                )}
              </div>
              {error && (
                <p data-testid="login-error" role="alert" className="text-sm text-red-300">
                  {error}
                </p>
              )}
              <Button
                type="submit"
                data-testid="login-submit"
                className={`w-full ${props.submitButtonClassName ?? ''}`}
                isDisabled={!canSubmit}
              >
                {busy ? tx('login.signingIn') : tx('login.signIn')}
              </Button>
            </>
          )}
          {enforced && error && (
            <p data-testid="login-error" role="alert" className="text-sm text-red-300">
              {error}
            </p>
          )}
        </form>
        {providers.length > 0 && (
          <section className="flex flex-col items-center gap-3" aria-label={tx('login.orUseSso')}>
            <div className="flex w-full items-center gap-3 text-xs text-white/70">
              <span className="h-px flex-1 bg-white/15" />
              {tx('or')}
              <span className="h-px flex-1 bg-white/15" />
            </div>
            <div className="flex items-center gap-4">
              {providers.map((p) => {
                const look = SSO_PROVIDERS[p];
                const name = t(`loginWith.${p}`, LOGIN_TEXTS[`loginWith.${p}`]);
                const pending = ssoPending === p;
                return (
                  <button
                    key={p}
                    type="button"
                    data-testid={`login-sso-${p}`}
                    aria-label={name}
                    title={name}
                    disabled={ssoPending !== null}
                    className={`h-11 w-11 rounded-full transition ${pending ? 'orvane-login-pulse' : ''} ${
                      ssoPending !== null && !pending ? 'opacity-40' : ''
                    }`}
                    style={{ boxShadow: `0 0 14px ${look.glow}66` }}
                    onClick={() => {
                      startSso(p);
                    }}
                  >
                    <img src={look.image} alt={look.alt} className="h-full w-full rounded-full" />
                  </button>
                );
              })}
            </div>
            <p className="text-xs text-white/70">{tx('login.orUseSso')}</p>
          </section>
        )}
        <div className="flex flex-col items-center gap-2 text-xs text-white/75">
          <button type="button" className="hover:underline" onClick={clearAll}>
            {tx('login.clearHistory')}
          </button>
          {props.registerHref && (
            <a className="hover:underline" href={props.registerHref}>
              {tx('login.registerLink')}
            </a>
          )}
          <p className="flex items-center gap-1">
            <ShieldCheck size={12} aria-hidden="true" />
            {tx('login.dataProtected')}
          </p>
          {props.showFeatureChips && (
            <ul className="flex flex-wrap justify-center gap-2" aria-label="特性">
              {(
                [
                  'login.featureSecurity',
                  'login.featureMultiAccount',
                  'login.featureCloudSync',
                ] as const
              ).map((k) => (
                <li key={k} className="rounded-full border border-white/15 px-2 py-0.5">
                  {tx(k)}
                </li>
              ))}
            </ul>
          )}
          <p className="text-white/60">{props.footer ?? DEFAULT_FOOTER}</p>
        </div>
      </div>
    </main>
  );
}
