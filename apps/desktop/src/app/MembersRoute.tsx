import type { ReactElement } from 'react';
import { ComingSoonPage } from '@/pages/coming-soon/ComingSoonPage';

/** The enterprise administration console's place: the viewport less the top bar. */
export function MembersRoute(): ReactElement {
  return (
    <div className="h-[calc(100vh-3.5rem)] overflow-auto">
      <ComingSoonPage labelKey="items.members" />
    </div>
  );
}
