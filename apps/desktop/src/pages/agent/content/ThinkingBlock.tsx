import { ChevronDown, ChevronRight } from 'lucide-react';
import { useId, useState, type ReactElement } from 'react';
import { thinkingStorageKey } from './thinking';

function stored(key: string): boolean {
  try {
    return sessionStorage.getItem(key) === '1';
  } catch {
    return false;
  }
}

export function ThinkingBlock({
  thought,
  messageKey,
}: {
  thought: string;
  messageKey?: string;
}): ReactElement {
  const key = thinkingStorageKey(messageKey);
  const [open, setOpen] = useState(() => stored(key));
  const bodyId = useId();
  const toggle = () => {
    const next = !open;
    setOpen(next);
    try {
      sessionStorage.setItem(key, next ? '1' : '0');
    } catch {
      // the state lives on in this view
    }
  };
  return (
    <div className="mb-2 rounded-lg border border-zinc-700 bg-zinc-900/60 text-sm">
      <button
        type="button"
        className="flex w-full items-center gap-1 px-3 py-1.5 text-left text-zinc-300 focus-visible:outline focus-visible:outline-2"
        aria-expanded={open}
        aria-controls={bodyId}
        onClick={toggle}
      >
        {open ? <ChevronDown size={14} aria-hidden /> : <ChevronRight size={14} aria-hidden />}
        <span className="font-medium">Thought process</span>
        <span className="ml-auto text-xs text-zinc-400">{open ? '收起' : '展开'}</span>
      </button>
      <div
        id={bodyId}
        hidden={!open}
        className="whitespace-pre-wrap border-t border-zinc-700 px-3 py-2 font-mono text-xs text-zinc-300"
      >
        {thought}
      </div>
    </div>
  );
}
