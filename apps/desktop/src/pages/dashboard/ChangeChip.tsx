import { Chip } from '@heroui/react';
import { ArrowDown, ArrowRight, ArrowUp } from 'lucide-react';
import type { ReactElement } from 'react';
import type { ChangeView } from './change';

const TONE = { success: 'text-success', danger: 'text-danger', neutral: 'text-muted' } as const;
const WORD = { up: '上升', down: '下降', flat: '持平' } as const;

export function ChangeChip({
  change,
  compact = false,
}: {
  change: ChangeView;
  compact?: boolean;
}): ReactElement {
  if (change.kind === 'none') return <span className="text-xs text-muted">—</span>;
  if (change.kind === 'new') {
    return (
      <Chip size="sm" color="accent" variant="soft">
        新增
      </Chip>
    );
  }
  const Icon =
    change.direction === 'up' ? ArrowUp : change.direction === 'down' ? ArrowDown : ArrowRight;
  return (
    <span
      className={`inline-flex items-center gap-0.5 ${compact ? 'text-[11px]' : 'text-xs'} ${TONE[change.tone]}`}
      title={`${WORD[change.direction]} ${change.text}`}
    >
      <Icon size={compact ? 10 : 12} aria-label={WORD[change.direction]} />
      {change.text}
    </span>
  );
}
