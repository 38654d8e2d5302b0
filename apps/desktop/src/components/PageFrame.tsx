import type { ReactElement, ReactNode } from 'react';

export interface PageFrameProps {
  title: ReactNode;
  /** Shown beside the title, such as a status chip. */
  titleExtra?: ReactNode;
  description?: ReactNode;
  actions?: ReactNode;
  children?: ReactNode;
}

export function PageFrame({
  title,
  titleExtra,
  description,
  actions,
  children,
}: PageFrameProps): ReactElement {
  return (
    <div className="flex flex-col gap-4">
      <header className="flex flex-wrap items-start justify-between gap-3">
        <div className="flex min-w-0 flex-col gap-1">
          <div className="flex flex-wrap items-center gap-2">
            <h1 className="text-2xl font-bold text-foreground">{title}</h1>
            {titleExtra}
          </div>
          {description !== undefined && <p className="text-sm text-muted">{description}</p>}
        </div>
        {actions !== undefined && (
          <div className="flex flex-wrap items-center gap-2">{actions}</div>
        )}
      </header>
      {children}
    </div>
  );
}
