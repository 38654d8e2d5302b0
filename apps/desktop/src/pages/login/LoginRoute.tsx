import type { ReactElement } from 'react';
import { useTranslation } from 'react-i18next';
import { useParams } from 'react-router';
import { resolveApiBase } from '@/api/client';
import logo from '@/assets/logo.svg';
import { useLastingConfirm } from '@/components/confirm';
import { signIn } from '@/session/lifecycle';
import { writeItem } from '@/session/storage';
import { commitSignIn } from '@/session/tokens';
import { COMPANY_NAME_KEY } from '@/session/types';
import { LoginPage } from './LoginPage';
import { LOGIN_TEXTS } from './texts';
import './login.css';
import type { Translate } from './texts';

const SSO_PROVIDERS = ['feishu', 'dingtalk', 'wecom'] as const;
let pendingCommit: Promise<void> = Promise.resolve();

/**
 * The console's sign-in: exchange the credentials, store the tokens and start
 * the shared-session write without waiting; the login page awaits that write
 * (and its rollback on failure) through `awaitCommit`.
 */
export async function consoleSignIn(
  company: string,
  username: string,
  password: string,
): Promise<void> {
  const tokens = await signIn({ companyName: company, username, password });
  pendingCommit = commitSignIn(tokens, `${company} · ${username}`);
  // Observed by awaitCommit; keeps an unawaited failure from being reported twice.
  pendingCommit.catch(() => undefined);
  writeItem('local', COMPANY_NAME_KEY, company);
}

function awaitCommit(): Promise<void> {
  return pendingCommit;
}

function reloadConsole(): void {
  window.location.assign('/');
}

export function LoginRoute(): ReactElement {
  const { t } = useTranslation('auth');
  const { slug } = useParams();
  const translate: Translate = (key, fallback) => t(key, { defaultValue: fallback });
  const confirm = useLastingConfirm();
  const askToSave = async (): Promise<boolean> =>
    (await confirm({
      title: translate('login.savePasswordPrompt', LOGIN_TEXTS['login.savePasswordPrompt']),
      confirmText: translate('login.savePasswordYes', LOGIN_TEXTS['login.savePasswordYes']),
      cancelText: translate('login.savePasswordNo', LOGIN_TEXTS['login.savePasswordNo']),
      scheme: 'dark',
    })) !== false;
  return (
    <LoginPage
      appName="Orvane Quilora"
      appSubtitle="赋码中台 · 澜栈"
      brandGradient={['#9B6970', '#85535B']}
      logo={<img src={logo} alt="Orvane Quilora" width={48} height={48} />}
      onSubmit={consoleSignIn}
      pendingSessionWrite={awaitCommit}
      onLoginSuccess={reloadConsole}
      onSavePasswordPrompt={askToSave}
      defaultCompany={slug}
      t={translate}
      ssoApiBase={resolveApiBase()}
      ssoProviders={SSO_PROVIDERS}
      autocompletePopoverBg="#0a1f12"
      registerHref="/register"
      bgClassName="login-bg"
      bgOverlay={<div className="login-orb" aria-hidden="true" />}
      submitButtonClassName="btn-gradient"
      logoBoxClassName="logo-glow"
    />
  );
}
