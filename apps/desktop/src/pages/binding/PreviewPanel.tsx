import { ArrowDown, ImageOff, Link2, Package, ScanLine } from 'lucide-react';
import type { ReactElement } from 'react';
import { SectionCard } from '@/components/SectionCard';
import { useQrImage } from '@/components/qrImage';
import { previewCaption, typeLabel } from './target';
import type { PreviewTarget } from './target';

export const SAMPLE_TOKEN = 'BWxxxxxxxxxxxx';
const QR = { width: 200, margin: 1, errorCorrectionLevel: 'M' } as const;

export interface PreviewPanelProps {
  token: string | null;
  target: PreviewTarget | null;
  scanDomain: string;
}

/** What a consumer will see when scanning: the code's QR image and a mock landing card. */
export function PreviewPanel({ token, target, scanDomain }: PreviewPanelProps): ReactElement {
  const shown = token !== null && token !== '' ? token : SAMPLE_TOKEN;
  const image = useQrImage(`https://${scanDomain}/q/${shown}`, QR);
  // Keyed by the target, so each change replays the pulse.
  const pulseKey = target === null ? 'none' : `${target.type}:${target.text}`;
  return (
    <SectionCard title="扫码会发生什么" icon={<ScanLine size={18} />}>
      <div className="flex flex-col items-center gap-2 text-center">
        <div key={pulseKey} className="animate-pulse-once">
          {image.state === 'ready' ? (
            <img src={image.data} alt={`二维码:${shown}`} width={150} height={150} />
          ) : (
            <div
              className="flex h-[150px] w-[150px] items-center justify-center rounded-lg border border-dashed border-border text-muted"
              role="img"
              aria-label="二维码占位"
            >
              <ImageOff size={28} aria-hidden="true" />
            </div>
          )}
        </div>
        <p className="text-xs text-muted">{previewCaption(token)}</p>
        <ArrowDown size={16} aria-hidden="true" className="text-muted" />
        <p className="text-xs text-muted">消费者将看到(示意)</p>
        <div className="w-full rounded-xl border border-border p-3 text-left">
          {target === null ? (
            <p className="text-sm text-muted">选好"绑到哪",这里实时预览落地</p>
          ) : (
            <>
              <p className="flex items-center gap-1 text-sm font-semibold">
                {target.type === 'url' ? (
                  <Link2 size={14} aria-hidden="true" />
                ) : (
                  <Package size={14} aria-hidden="true" />
                )}
                {typeLabel(target.type)}落地页
              </p>
              {target.type === 'url' ? (
                <p className="mt-1 break-all text-xs">{target.text || '未填链接'}</p>
              ) : (
                <div className="mt-2 flex flex-col gap-1">
                  <div className="h-16 rounded-lg bg-surface-secondary" aria-hidden="true" />
                  <p className="text-sm">{target.text || '未选目标'}</p>
                  <p className="text-xs text-muted">扫码进入</p>
                  <span className="self-start rounded-md bg-accent px-2 py-1 text-xs text-accent-foreground">
                    立即查看
                  </span>
                </div>
              )}
            </>
          )}
        </div>
      </div>
    </SectionCard>
  );
}
