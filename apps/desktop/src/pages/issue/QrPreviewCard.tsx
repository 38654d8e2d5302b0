import { QrCode } from 'lucide-react';
import type { ReactElement } from 'react';
import { SectionCard } from '@/components/SectionCard';
import { useQrImage } from '@/components/qrImage';
import { STRENGTH } from './IssueFormCard';

export const QR_OPTIONS = { width: 220, margin: 1, errorCorrectionLevel: 'M' } as const;

export interface QrPreviewCardProps {
  url: string;
  real: boolean;
  prefix: string;
  purpose: string;
  domain: string;
}

export function QrPreviewCard({
  url,
  real,
  prefix,
  purpose,
  domain,
}: QrPreviewCardProps): ReactElement {
  const image = useQrImage(url, QR_OPTIONS);
  return (
    <SectionCard title="二维码预览" icon={<QrCode size={18} />}>
      <div className="flex flex-col items-center gap-2">
        {image.state !== 'ready' ? (
          <div
            className="flex h-[180px] w-[180px] items-center justify-center rounded-lg border border-dashed border-border text-xs text-muted"
            role="img"
            aria-label="二维码占位"
          >
            {image.state === 'failed' ? '二维码生成失败' : '生成中…'}
          </div>
        ) : (
          <img src={image.data} alt={`二维码:${url}`} width={180} height={180} />
        )}
        <code className="break-all text-center text-xs">{url}</code>
        <span className="text-xs text-muted">
          {real ? '真实首码' : '示例预览 · 生成后显示真实码'}
        </span>
      </div>
      <dl className="mt-3 grid grid-cols-[auto_1fr] gap-x-3 gap-y-1 text-sm">
        <dt className="text-muted">号段</dt>
        <dd>{prefix === '' ? '—' : prefix}</dd>
        <dt className="text-muted">用途</dt>
        <dd>{purpose}</dd>
        <dt className="text-muted">防伪强度</dt>
        <dd>{STRENGTH}</dd>
        <dt className="text-muted">扫码域名</dt>
        <dd className="break-all">{domain}</dd>
      </dl>
      <p className="mt-2 text-xs text-muted">
        每批码都有独立加密密钥并安全托管;码上只印中转域名、不暴露真实地址,防止被仿冒或劫持。
      </p>
    </SectionCard>
  );
}
