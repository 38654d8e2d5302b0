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
}

/** false when cancelled or closed; otherwise the trimmed reason, absent when empty. */
export type ConfirmAnswer = false | { reason?: string };

export type ConfirmFn = (options: ConfirmOptions) => Promise<ConfirmAnswer>;

export const ConfirmContext = createContext<ConfirmFn | null>(null);

/** The page's `confirm`; needs a `ConfirmProvider` above. */
export function useConfirm(): ConfirmFn {
  const confirm = useContext(ConfirmContext);
  if (!confirm) throw new Error('useConfirm() must be called inside <ConfirmProvider>');
  return confirm;
}
