import { useEffect } from 'react';
import type { Notify } from '@/components/notice';
import type { BindTarget, PreviewTarget } from './target';

export type ModeKey = 'batch' | 'serial' | 'single' | 'product';

export const MODES = [
  { key: 'batch', label: '整批绑定', text: '一整批码指向同一商品/链接' },
  { key: 'serial', label: '一物一码导入', text: 'CSV 把每个码绑到唯一单品' },
  { key: 'single', label: '单码改绑', text: '加载一个码,设定或修改含义' },
  { key: 'product', label: '按产品看码', text: '从商品视角分配/管理码' },
] as const satisfies readonly { key: ModeKey; label: string; text: string }[];

export function modeLabel(key: ModeKey): string {
  return MODES.find((m) => m.key === key)?.label ?? key;
}

/** What a mode is about to bind, for the preview. */
export interface Published {
  token: string | null;
  target: PreviewTarget | null;
}
export type Publish = (what: Published) => void;

/** A mode hands over to another, with a target to start from. */
export type HandOver = (to: ModeKey, prefill: BindTarget | null) => void;

/** Who may do what on this page; the backend refuses the rest anyway. */
export interface BindingRights {
  bind: boolean;
  rebind: boolean;
  voidCode: boolean;
}

/** Sends a load failure of a query to the mode's notice once per failure. */
export function useLoadFailure(query: { isError: boolean; error: unknown }, notify: Notify): void {
  const { isError, error } = query;
  const { fail } = notify;
  useEffect(() => {
    if (isError) fail(error);
  }, [isError, error, fail]);
}
