import { Tooltip } from '@heroui/react';
import DOMPurify from 'dompurify';
import { Info } from 'lucide-react';
import { useMemo } from 'react';
import type { ReactElement } from 'react';
import type { ExperienceNode } from '@/api/catalogue/experiences';
import { previewAllowList, renderExperience } from '@/experience/render';
import { createSanitizer } from '@/experience/sanitize';
import { PREVIEW_TOKEN, type Sanitizer } from '@/experience/types';

let sanitizer: Sanitizer | undefined;
// An instance of its own: the sanitiser's hooks must not reach other users of DOMPurify.
function previewSanitizer(): Sanitizer {
  sanitizer ??= createSanitizer(DOMPurify(window));
  return sanitizer;
}

/** The document the renderer makes for the builder's preview. */
export function previewDocument(name: string, nodes: readonly ExperienceNode[]): string {
  return renderExperience(
    { nodes: [...nodes] },
    {
      token: PREVIEW_TOKEN,
      allow: previewAllowList(nodes),
      brand: { name: name || 'Orvane', color: '#ec4899' },
      verify: { status: 'printed' },
    },
    previewSanitizer(),
  ).html;
}

export function Preview({
  name,
  nodes,
}: {
  name: string;
  nodes: readonly ExperienceNode[];
}): ReactElement {
  const html = useMemo(() => previewDocument(name, nodes), [name, nodes]);
  return (
    <section className="flex flex-col gap-2" aria-label="实时预览 · 消费者侧">
      <h3 className="flex items-center gap-1 text-sm font-semibold">
        实时预览 · 消费者侧
        <Tooltip delay={300}>
          <Tooltip.Trigger aria-label="预览说明">
            <Info size={14} aria-hidden="true" />
          </Tooltip.Trigger>
          <Tooltip.Content>预览用真实渲染器(与边缘解析器同一份),所见即所得</Tooltip.Content>
        </Tooltip>
      </h3>
      <div className="w-[244px] self-center rounded-[28px] border-4 border-foreground/80 bg-background p-1 shadow">
        <iframe
          title="体验预览"
          sandbox="allow-same-origin"
          srcDoc={html}
          className="h-[460px] w-full rounded-[22px] border-0 bg-white"
        />
      </div>
      <p className="text-xs text-muted">预览放行已填入的域名;线上跳转以 enterprise 白名单为准。</p>
    </section>
  );
}
