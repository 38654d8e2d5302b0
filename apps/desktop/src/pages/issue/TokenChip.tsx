import type { ReactElement } from 'react';
import { Link } from 'react-router';
import { codePath } from '@/components/codes';

/** A token that opens its code's detail page. */
export function TokenChip({ token }: { token: string }): ReactElement {
  return (
    <Link
      to={codePath(token)}
      title="打开码详情"
      className="rounded-md border border-border bg-surface-secondary px-2 py-0.5 font-mono text-xs hover:border-accent"
    >
      {token}
    </Link>
  );
}
