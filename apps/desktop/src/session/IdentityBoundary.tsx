import { Fragment, useEffect, useState, type ReactElement, type ReactNode } from 'react';
import { onUserChanged } from './tokens';

/**
 * Re-creates everything below it whenever the signed-in user or organisation
 * changes, so no page keeps state that belonged to another identity.
 */
export function IdentityBoundary({ children }: { children?: ReactNode }): ReactElement {
  const [identity, setIdentity] = useState(0);
  useEffect(
    () =>
      onUserChanged(() => {
        setIdentity((n) => n + 1);
      }),
    [],
  );
  return <Fragment key={identity}>{children}</Fragment>;
}
