import { Button } from '@heroui/react';
import { Check, Copy } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import { useNavigate } from 'react-router';
import { resolveApiBase } from '@/api/client';
import { copyText } from '@/components/clipboard';
import { TextInput } from '@/components/Field';
import { DEFAULT_SCAN_DOMAIN } from '@/components/scanDomains';
import { EMBED_MODES, snippet, type EmbedMode } from './snippets';

const EDGE_BASE: string =
  import.meta.env.VITE_QUILORA_EDGE_BASE?.trim() || `https://${DEFAULT_SCAN_DOMAIN}`;

function FusionBars({ fusion }: { fusion: number }): ReactElement {
  return (
    <span
      role="img"
      aria-label={`融合度 ${String(fusion)}/4`}
      className="inline-flex items-end gap-0.5"
    >
      {[1, 2, 3, 4].map((i) => (
        <span
          key={i}
          className={`w-1 rounded-sm ${i <= fusion ? 'bg-accent' : 'bg-default'}`}
          style={{ height: `${String(4 + i * 2)}px` }}
        />
      ))}
    </span>
  );
}

export function EmbedWizard({ onInstallApp }: { onInstallApp: () => void }): ReactElement {
  const navigate = useNavigate();
  const [mode, setMode] = useState<EmbedMode>('inline');
  const [token, setToken] = useState('');
  const [pk, setPk] = useState('');
  const [copied, setCopied] = useState(false);
  const info = EMBED_MODES.find((m) => m.key === mode) ?? EMBED_MODES[0];
  const code = snippet({
    mode,
    edgeBase: EDGE_BASE,
    apiBase: resolveApiBase(),
    token,
    publishableKey: pk,
  });
  return (
    <div className="grid gap-4 md:grid-cols-[16rem_1fr]">
      <div role="group" aria-label="嵌入方式" className="flex flex-col gap-1.5">
        {EMBED_MODES.map((m) => (
          <button
            key={m.key}
            type="button"
            aria-pressed={m.key === mode}
            className={`flex flex-col items-start gap-0.5 rounded-lg border px-3 py-2 text-left ${
              m.key === mode ? 'border-accent bg-accent-soft' : 'border-border'
            }`}
            onClick={() => {
              setMode(m.key);
              setCopied(false);
            }}
          >
            <span className="flex w-full items-center justify-between gap-2 text-sm font-semibold">
              {m.label}
              <FusionBars fusion={m.fusion} />
            </span>
            <span className="text-xs text-muted">{m.fit}</span>
          </button>
        ))}
      </div>
      <div className="flex min-w-0 flex-col gap-3">
        <p className="text-sm">{info?.note}</p>
        {mode !== 'platform-app' && (
          <TextInput
            label="一物一码 token"
            placeholder="留空则用占位符 <TOKEN>"
            value={token}
            onChange={setToken}
          />
        )}
        {mode === 'headless' && (
          <TextInput label="publishable key" placeholder="pk_live_…" value={pk} onChange={setPk} />
        )}
        {mode === 'inline' && (
          <div className="flex flex-col gap-1 rounded-lg border border-border p-3">
            <span className="text-xs text-muted">预览(继承宿主字体,可用 CSS 变量改色)</span>
            <span
              className="inline-flex w-fit items-center rounded-md px-2 py-0.5 text-sm"
              style={{ color: '#0f766e', background: '#ccfbf1' }}
            >
              ✓ 正品验证
            </span>
          </div>
        )}
        {mode === 'platform-app' ? (
          <div>
            <Button variant="primary" onPress={onInstallApp}>
              去「新增连接」一键安装
            </Button>
          </div>
        ) : (
          <pre
            aria-label="嵌入代码"
            className="overflow-auto rounded-lg bg-surface-secondary p-3 font-mono text-xs whitespace-pre-wrap"
          >
            {code}
          </pre>
        )}
        {mode !== 'platform-app' && (
          <div className="flex flex-wrap items-center gap-2">
            <Button
              size="sm"
              variant="secondary"
              onPress={() => {
                void copyText(code).then(setCopied);
              }}
            >
              {copied ? (
                <Check size={14} aria-hidden="true" />
              ) : (
                <Copy size={14} aria-hidden="true" />
              )}
              {copied ? '已复制代码' : '复制代码'}
            </Button>
            {mode === 'headless' && (
              <Button
                size="sm"
                variant="ghost"
                className="rounded-full bg-warning-soft text-warning-soft-foreground"
                onPress={() => void navigate('/devportal')}
              >
                headless 直调需先配来源白名单 →
              </Button>
            )}
          </div>
        )}
      </div>
    </div>
  );
}
