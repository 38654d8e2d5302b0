import { useEffect, useRef, useState } from 'react';
import type { ReactElement } from 'react';
import type { ShellUpdates } from './config';
import { ACCENT_TEXT } from './palette';
import { fetchReleaseTrain, noticeFor, upgradeLink } from './updates';
import type { UpdateNotice } from './updates';

export const UPDATE_CHECK_INTERVAL_MS = 21_600_000;
const SPINNER_AFTER_MS = 900;

function originOf(apiBase: string): string {
  return apiBase.replace(/\/api\/v1\/?$/, '');
}

/** Polls the release train; null while there is nothing to offer or a check failed. */
export function useUpdateNotice(updates: ShellUpdates | undefined): UpdateNotice | null {
  const [notice, setNotice] = useState<UpdateNotice | null>(null);
  useEffect(() => {
    if (!updates) return undefined;
    let alive = true;
    const check = async (): Promise<void> => {
      const token = updates.getAccessToken();
      if (!token) return;
      try {
        const [train, installed] = await Promise.all([
          fetchReleaseTrain(originOf(updates.apiBase), token, updates.channel ?? 'stable'),
          updates.getInstalledVersion ? updates.getInstalledVersion() : Promise.resolve(null),
        ]);
        if (alive) setNotice(noticeFor(train, updates.productId, installed));
      } catch {
        if (alive) setNotice(null);
      }
    };
    void check();
    const timer = setInterval(() => void check(), UPDATE_CHECK_INTERVAL_MS);
    return () => {
      alive = false;
      clearInterval(timer);
    };
  }, [updates]);
  return notice;
}

export interface UpdatePillProps {
  updates: ShellUpdates;
  notice: UpdateNotice;
  accent: string;
}

export function UpdatePill({ updates, notice, accent }: UpdatePillProps): ReactElement {
  const [busy, setBusy] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );
  const forced = notice.tier === 'forced';
  const colour = forced ? '#B42318' : accent;
  const href = upgradeLink(updates.productId);
  const label = forced ? '升级必需' : '可升级';

  const settle = (): void => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      setBusy(false);
    }, SPINNER_AFTER_MS);
  };

  const content = (
    <>
      {busy && (
        <span
          aria-hidden="true"
          className="h-3 w-3 animate-spin rounded-full border-2 border-current border-t-transparent"
        />
      )}
      <span>{label}</span> <span className="font-mono">{notice.version}</span>
    </>
  );
  const common = {
    title: `升级到 ${notice.version}`,
    // The name starts with what the pill shows, so speech input finds it.
    'aria-label': `${label} ${notice.version} · 升级 ${updates.productId} 到 ${notice.version}`,
    'aria-busy': busy,
    className: 'inline-flex h-7 items-center gap-1.5 rounded-full px-3 text-xs font-medium',
    style: { background: colour, color: forced ? '#ffffff' : ACCENT_TEXT },
  };

  const { onUpgrade } = updates;
  if (onUpgrade) {
    return (
      <button
        type="button"
        {...common}
        onClick={() => {
          setBusy(true);
          void Promise.resolve()
            .then(() =>
              onUpgrade({
                productId: updates.productId,
                tier: notice.tier,
                version: notice.version,
              }),
            )
            .catch(() => undefined)
            .finally(settle);
        }}
      >
        {content}
      </button>
    );
  }
  // The launcher's scheme is a plain link: the browser, or the desktop app's
  // navigation policy, hands it to the system instead of leaving the console.
  return (
    <a
      href={href}
      {...common}
      onClick={() => {
        setBusy(true);
        settle();
      }}
    >
      {content}
    </a>
  );
}
