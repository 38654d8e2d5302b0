import { Check, ChevronDown, ChevronRight, Loader2, Wrench, X } from 'lucide-react';
import { useId, useState, type ReactElement, type ReactNode } from 'react';
import toast from 'react-hot-toast';
import { saveFile } from '../../../components/download';
import { CanvasPreview } from './CanvasPreview';
import { StructuredResult } from './StructuredResult';
import {
  argumentSummary,
  canvasKind,
  downloadName,
  hiddenNote,
  RESULT_PREVIEW_CHARS,
  resultPreview,
  resultText,
  splitToolName,
  structuredView,
  toolTooltip,
  type ToolStatus,
} from './toolResult';
import { useCopied } from './useCopied';

export interface ToolCardProps {
  name: string;
  args?: unknown;
  result?: unknown;
  error?: string;
  status: ToolStatus;
  /** Offered on failed cards when the owner can run the call again. */
  onRetry?: () => void;
  /** Opens the whole output in the side panel. */
  onOpenSide?: (text: string) => void;
}

const STATUS_ICON: Record<ToolStatus, ReactNode> = {
  running: <Loader2 size={14} className="animate-spin text-amber-400" aria-label="运行中" />,
  success: <Check size={14} className="text-green-500" aria-label="成功" />,
  failed: <X size={14} className="text-red-500" aria-label="失败" />,
};

function ActionButton({
  label,
  title,
  onClick,
}: {
  label: string;
  title: string;
  onClick: () => void;
}): ReactElement {
  return (
    <button
      type="button"
      title={title}
      onClick={onClick}
      className="rounded border border-zinc-600 px-2 py-0.5 text-xs hover:bg-zinc-700 focus-visible:outline focus-visible:outline-2"
    >
      {label}
    </button>
  );
}

function useCopyAction(): { copied: boolean; run: (text: string) => void } {
  const { copied, copy } = useCopied();
  return {
    copied,
    run: (text) => {
      void copy(text).then((ok) => {
        if (!ok) toast.error('复制失败');
      });
    },
  };
}

export function ToolCard({
  name,
  args,
  result,
  error,
  status,
  onRetry,
  onOpenSide,
}: ToolCardProps): ReactElement {
  const [open, setOpen] = useState(false);
  const [raw, setRaw] = useState(false);
  const [plain, setPlain] = useState(false);
  const bodyId = useId();
  const argsCopy = useCopyAction();
  const resultCopy = useCopyAction();
  const { skill, tool } = splitToolName(name);
  const summary = argumentSummary(args);
  const argsText = JSON.stringify(args ?? {}, null, 2);
  const text = resultText(result);
  const preview = resultPreview(text, raw);
  const view = preview.hidden === 0 && !plain ? structuredView(text) : { kind: 'text' as const };
  const canvas = canvasKind(result);
  const hasResult = result !== undefined && result !== null;

  return (
    <div
      className={`rounded-lg border border-zinc-700 bg-zinc-900/60 text-sm ${open ? 'w-full' : 'inline-block max-w-full'}`}
    >
      <button
        type="button"
        className="flex w-full items-center gap-1.5 px-2 py-1 text-left focus-visible:outline focus-visible:outline-2"
        aria-expanded={open}
        aria-controls={bodyId}
        title={toolTooltip(name, args)}
        onClick={() => {
          setOpen(!open);
        }}
      >
        {open ? <ChevronDown size={14} aria-hidden /> : <ChevronRight size={14} aria-hidden />}
        <Wrench size={14} aria-hidden className="text-zinc-400" />
        <span className="font-mono">
          {skill !== undefined ? <span className="text-zinc-500">{skill}.</span> : null}
          {tool}
        </span>
        {summary !== '' ? <span className="truncate text-zinc-400">{summary}</span> : null}
        <span className="ml-auto">{STATUS_ICON[status]}</span>
      </button>
      <div id={bodyId} hidden={!open} className="space-y-3 border-t border-zinc-700 p-2">
        <section aria-label="参数">
          <div className="mb-1 flex items-center gap-2">
            <h4 className="text-xs font-semibold text-zinc-300">参数</h4>
            <ActionButton
              label={argsCopy.copied ? '已复制' : '复制'}
              title="复制参数 JSON"
              onClick={() => {
                argsCopy.run(argsText);
              }}
            />
          </div>
          <pre className="overflow-x-auto whitespace-pre-wrap font-mono text-xs">{argsText}</pre>
        </section>
        {canvas && typeof result === 'string' ? (
          <CanvasPreview kind={canvas} text={result} />
        ) : null}
        {hasResult ? (
          <section aria-label="结果">
            <div className="mb-1 flex flex-wrap items-center gap-2">
              <h4 className="text-xs font-semibold text-zinc-300">结果</h4>
              <ActionButton
                label={resultCopy.copied ? '已复制' : '复制'}
                title="复制结果"
                onClick={() => {
                  resultCopy.run(text);
                }}
              />
              <ActionButton
                label="下载"
                title="下载完整结果到本地文件"
                onClick={() => {
                  const type = typeof result === 'string' ? 'text/plain' : 'application/json';
                  saveFile(
                    new Blob([text], { type: `${type};charset=utf-8` }),
                    downloadName(name, result, Date.now()),
                  );
                }}
              />
              {preview.hidden === 0 || raw ? (
                <ActionButton
                  label={plain ? '结构' : '原文'}
                  title={plain ? '切到结构化视图' : '切到原始文本'}
                  onClick={() => {
                    setPlain(!plain);
                  }}
                />
              ) : null}
              {status === 'failed' && onRetry ? (
                <ActionButton label="重试" title="重新执行该 tool call" onClick={onRetry} />
              ) : null}
              {onOpenSide ? (
                <ActionButton
                  label="侧栏查看"
                  title="在右侧栏查看完整输出"
                  onClick={() => {
                    onOpenSide(text);
                  }}
                />
              ) : null}
            </div>
            <StructuredResult view={view} raw={preview.shown} />
            {preview.hidden > 0 ? (
              <p className="mt-1 font-mono text-xs text-zinc-400">{hiddenNote(preview.hidden)}</p>
            ) : null}
            {text.length > RESULT_PREVIEW_CHARS ? (
              <ActionButton
                label={raw ? '收起' : '原始输出'}
                title={raw ? '收起' : '原始输出'}
                onClick={() => {
                  setRaw(!raw);
                }}
              />
            ) : null}
          </section>
        ) : null}
        {status === 'failed' && onRetry && !hasResult ? (
          <ActionButton label="重试" title="重新执行该 tool call" onClick={onRetry} />
        ) : null}
        {error ? (
          <section aria-label="错误">
            <h4 className="text-xs font-semibold text-red-400">错误</h4>
            <pre className="whitespace-pre-wrap font-mono text-xs text-red-400">{error}</pre>
          </section>
        ) : null}
      </div>
    </div>
  );
}
