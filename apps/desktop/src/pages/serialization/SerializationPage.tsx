import { useState } from 'react';
import type { ReactElement } from 'react';
import type { PackageLevel } from '@/api/catalogue/trace';
import { useScopeContext } from '@/auth/scopes';
import { ModeCards } from '@/components/ModeCards';
import { PageFrame } from '@/components/PageFrame';
import { SectionCard } from '@/components/SectionCard';
import { MODES } from './modes';
import type { ModeKey, Prefill, SerializationRights, Switch } from './modes';
import { PackMode } from './PackMode';
import { RegistryMode } from './RegistryMode';
import { TreeMode } from './TreeMode';

export const SERIALIZATION_DESCRIPTION =
  '给一款产品的每个单品发唯一序列号,再把它们装盒、装箱、上托盘。扫一个码就能查到它在哪、含哪些。';

export function SerializationPage(): ReactElement {
  const scopes = useScopeContext();
  const [mode, setMode] = useState<ModeKey>('registry');
  const [prefill, setPrefill] = useState<Prefill>(null);
  // Remounts the mode on every switch, so each starts afresh.
  const [visit, setVisit] = useState(0);
  const rights: SerializationRights = {
    editProducts: scopes.hasAny('quilora:code:manage', 'quilora:binding:create'),
    pack: scopes.hasAny('quilora:code:create', 'quilora:code:manage'),
  };
  const switchTo: Switch = (to, fill = null) => {
    setMode(to);
    setPrefill(fill);
    setVisit((v) => v + 1);
  };
  const label = MODES.find((m) => m.key === mode)?.label ?? mode;

  return (
    <PageFrame title="序列化与包装码" description={SERIALIZATION_DESCRIPTION}>
      <ModeCards
        label="工作方式"
        modes={MODES}
        value={mode}
        onChange={(to) => {
          switchTo(to);
        }}
      />
      <SectionCard title={label} accent key={visit}>
        {mode === 'registry' && <RegistryMode rights={rights} switchTo={switchTo} />}
        {mode === 'pack' && (
          <PackMode
            initial={
              prefill?.mode === 'pack'
                ? { token: prefill.container.token, level: prefill.container.level as PackageLevel }
                : null
            }
            canPack={rights.pack}
            switchTo={switchTo}
          />
        )}
        {mode === 'tree' && (
          <TreeMode
            initial={prefill?.mode === 'tree' ? prefill.token : null}
            canUnpack={rights.pack}
            switchTo={switchTo}
          />
        )}
      </SectionCard>
    </PageFrame>
  );
}
