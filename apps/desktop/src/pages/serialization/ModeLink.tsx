import type { ReactElement, ReactNode } from 'react';

/** A link-styled button that takes the page to another mode. */
export function ModeLink({
  onPress,
  children,
}: {
  onPress: () => void;
  children: ReactNode;
}): ReactElement {
  return (
    <button type="button" className="text-accent underline" onClick={onPress}>
      {children}
    </button>
  );
}
