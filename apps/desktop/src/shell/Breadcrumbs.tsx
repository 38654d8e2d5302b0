import { Fragment } from 'react';
import type { ReactElement } from 'react';
import type { Crumb } from './navRules';
import type { ShellPalette } from './palette';

export function Breadcrumbs({
  crumbs,
  palette,
  onNavigate,
}: {
  crumbs: readonly Crumb[];
  palette: ShellPalette;
  onNavigate: (path: string) => void;
}): ReactElement {
  return (
    <nav aria-label="面包屑" className="min-w-0">
      <ol className="flex min-w-0 items-center gap-1.5 text-sm">
        {crumbs.map((crumb, i) => {
          const last = i === crumbs.length - 1;
          return (
            <Fragment key={`${String(i)}-${crumb.label}`}>
              {i > 0 && (
                <li aria-hidden="true" style={{ color: palette.muted }}>
                  /
                </li>
              )}
              <li className="min-w-0 truncate">
                {last || crumb.to === undefined ? (
                  <span
                    aria-current={last ? 'page' : undefined}
                    style={{ color: last ? palette.heading : palette.muted }}
                    className={last ? 'font-medium' : ''}
                  >
                    {crumb.label}
                  </span>
                ) : (
                  <a
                    href={crumb.to}
                    onClick={(e) => {
                      if (e.metaKey || e.ctrlKey || e.shiftKey || e.button !== 0) return;
                      e.preventDefault();
                      if (crumb.to !== undefined) onNavigate(crumb.to);
                    }}
                    className="hover:underline"
                    style={{ color: palette.muted }}
                  >
                    {crumb.label}
                  </a>
                )}
              </li>
            </Fragment>
          );
        })}
      </ol>
    </nav>
  );
}
