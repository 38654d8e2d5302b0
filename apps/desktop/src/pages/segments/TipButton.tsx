import { Button, Tooltip } from '@heroui/react';
import type { ComponentProps, ReactElement } from 'react';

type TipButtonProps = Omit<ComponentProps<typeof Button>, 'isIconOnly'> & { tip: string };

/** A small icon button with its tooltip. */
export function TipButton({ tip, ...button }: TipButtonProps): ReactElement {
  return (
    <Tooltip delay={300}>
      <Button size="sm" variant="ghost" isIconOnly {...button} />
      <Tooltip.Content>{tip}</Tooltip.Content>
    </Tooltip>
  );
}
