import { Construction } from 'lucide-react';
import type { ReactElement } from 'react';
import { useTranslation } from 'react-i18next';
import { PageFrame } from '@/components/PageFrame';

export interface ComingSoonPageProps {
  /** The page's label key in the "nav" namespace, or a plain title. */
  labelKey?: string;
  title?: string;
}

/** Stands in for a page that is not built yet. */
export function ComingSoonPage({ labelKey, title }: ComingSoonPageProps): ReactElement {
  const { t } = useTranslation('nav');
  const heading = title ?? (labelKey ? t(labelKey) : '页面');
  return (
    <PageFrame title={heading}>
      <section
        aria-label="即将上线"
        className="flex flex-col items-center gap-2 rounded-xl border border-dashed border-border bg-surface px-6 py-16 text-center"
      >
        <Construction size={32} aria-hidden="true" className="text-accent" />
        <p className="font-semibold">即将上线</p>
        <p className="text-sm text-muted">该页面正在建设中,敬请期待。</p>
      </section>
    </PageFrame>
  );
}
