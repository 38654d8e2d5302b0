import { Card } from '@heroui/react';
import type { ReactElement, ReactNode } from 'react';

export interface SectionCardProps {
  title: ReactNode;
  icon?: ReactNode;
  actions?: ReactNode;
  footer?: ReactNode;
  /** Marks the card with a primary bar on its left. */
  accent?: boolean;
  className?: string;
  children?: ReactNode;
}

export function SectionCard({
  title,
  icon,
  actions,
  footer,
  accent = false,
  className,
  children,
}: SectionCardProps): ReactElement {
  return (
    <Card
      className={[accent ? 'border-l-[3px] border-l-accent' : '', className ?? ''].join(' ').trim()}
      role="region"
      aria-label={typeof title === 'string' ? title : undefined}
    >
      <Card.Header className="flex flex-row items-center justify-between gap-2">
        <div className="flex min-w-0 items-center gap-2">
          {icon !== undefined && (
            <span className="text-accent" aria-hidden="true">
              {icon}
            </span>
          )}
          <Card.Title className="text-base font-semibold">{title}</Card.Title>
        </div>
        {actions !== undefined && <div className="flex items-center gap-2">{actions}</div>}
      </Card.Header>
      <Card.Content>{children}</Card.Content>
      {footer !== undefined && (
        <Card.Footer className="border-t border-separator pt-2 text-xs text-muted">
          {footer}
        </Card.Footer>
      )}
    </Card>
  );
}
