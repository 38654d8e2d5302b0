import { useQueryClient } from '@tanstack/react-query';
import { useCallback, useState } from 'react';
import type { ReactElement } from 'react';
import { codesKeys } from '@/api/queries/codes';
import { useScopeContext } from '@/auth/scopes';
import { ModeCards } from '@/components/ModeCards';
import { PageFrame } from '@/components/PageFrame';
import { DEFAULT_SCAN_DOMAIN } from '@/components/scanDomains';
import { SectionCard } from '@/components/SectionCard';
import { ActivationOverview } from './ActivationOverview';
import { BatchMode } from './BatchMode';
import { MODES, modeLabel } from './modes';
import type { BindingRights, HandOver, ModeKey, Published } from './modes';
import { PreviewPanel } from './PreviewPanel';
import { ProductMode } from './ProductMode';
import { SerialImportMode } from './SerialImportMode';
import { SingleMode } from './SingleMode';
import type { BindTarget } from './target';

export const BINDING_DESCRIPTION =
  '给码设定含义:扫了到哪。先想好「我要做什么」,再按引导一步到位。改绑不用重印,即时生效。';

const NOTHING: Published = { token: null, target: null };

export function BindingPage(): ReactElement {
  const client = useQueryClient();
  const scopes = useScopeContext();
  const [mode, setMode] = useState<ModeKey>('batch');
  const [prefill, setPrefill] = useState<BindTarget | null>(null);
  const [preview, setPreview] = useState<Published>(NOTHING);
  const rights: BindingRights = {
    bind: scopes.has('quilora:binding:create'),
    rebind: scopes.has('quilora:binding:update'),
    voidCode: scopes.has('quilora:code:manage'),
  };

  const publish = useCallback((what: Published) => {
    setPreview(what);
  }, []);
  const choose = (to: ModeKey): void => {
    setMode(to);
    setPrefill(null);
    setPreview(NOTHING);
  };
  const handOver: HandOver = (to, fill) => {
    choose(to);
    setPrefill(fill);
    void client.invalidateQueries({ queryKey: codesKeys.batches() });
  };

  return (
    <PageFrame title="绑定工作台" description={BINDING_DESCRIPTION}>
      <ModeCards label="绑定方式" modes={MODES} value={mode} onChange={choose} />
      <div className="grid gap-4 lg:grid-cols-[minmax(0,1fr)_320px]">
        <SectionCard title={modeLabel(mode)} accent>
          {mode === 'batch' && (
            <BatchMode prefill={prefill} publish={publish} canBind={rights.bind} />
          )}
          {mode === 'serial' && <SerialImportMode canImport={rights.bind} />}
          {mode === 'single' && <SingleMode publish={publish} rights={rights} />}
          {mode === 'product' && <ProductMode publish={publish} handOver={handOver} />}
        </SectionCard>
        <PreviewPanel
          token={preview.token}
          target={preview.target}
          scanDomain={DEFAULT_SCAN_DOMAIN}
        />
      </div>
      <ActivationOverview />
    </PageFrame>
  );
}
