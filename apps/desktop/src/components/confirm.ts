import { createContext, useContext } from 'react';
import type { ReactNode } from 'react';

export interface ConfirmOptions {
  title: ReactNode;
  body?: ReactNode;
  tone?: 'primary' | 'danger' | 'warning';
  /** Shows a reason field and keeps confirm disabled until it holds a non-blank character. */
  reasonRequired?: boolean;
  reasonLabel?: string;
  cancelText?: string;
  confirmText?: string;
  /** Draws the dialog dark whatever the console's theme, for a page that is always dark. */
  scheme?: 'dark';
}

/** false when cancelled or closed; otherwise the trimmed reason, absent when empty. */
export type ConfirmAnswer = false | { reason?: string };

export type ConfirmFn = (options: ConfirmOptions) => Promise<ConfirmAnswer>;

export const ConfirmContext = createContext<ConfirmFn | null>(null);

/**
 * A confirm whose dialog outlives the console's own tree. Signing in re-creates
 * everything below the access gate and the identity boundary while the sign-in
 * still has a question to ask (saving the password); its provider sits above them.
 */
export const LastingConfirmContext = createContext<ConfirmFn | null>(null);

export function useLastingConfirm(): ConfirmFn {
  const confirm = useContext(LastingConfirmContext);
  if (!confirm)
    throw new Error('useLastingConfirm() must be called inside a lasting <ConfirmProvider>');
  return confirm;
}

/** The page's `confirm`; needs a `ConfirmProvider` above. */
export function useConfirm(): ConfirmFn {
  const confirm = useContext(ConfirmContext);
  if (!confirm) throw new Error('useConfirm() must be called inside <ConfirmProvider>');
  return confirm;
}
