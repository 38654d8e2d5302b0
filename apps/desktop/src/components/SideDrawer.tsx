import { Button, Drawer } from '@heroui/react';
import type { ReactElement, ReactNode } from 'react';

export interface SideDrawerProps {
  open: boolean;
  title: string;
  subtitle?: ReactNode;
  footer?: ReactNode;
  onClose: () => void;
  children: ReactNode;
}

/** A panel from the right edge; Escape, the backdrop and "关闭" close it. */
export function SideDrawer({
  open,
  title,
  subtitle,
  footer,
  onClose,
  children,
}: SideDrawerProps): ReactElement {
  return (
    <Drawer.Backdrop
      isOpen={open}
      onOpenChange={(next) => {
        if (!next) onClose();
      }}
    >
      <Drawer.Content placement="right">
        <Drawer.Dialog aria-label={title} className="flex h-full w-full max-w-xl flex-col">
          <Drawer.Header className="flex flex-col gap-0.5">
            <Drawer.Heading className="text-lg font-semibold">{title}</Drawer.Heading>
            {subtitle !== undefined && <p className="text-sm text-muted">{subtitle}</p>}
          </Drawer.Header>
          <Drawer.Body className="flex flex-1 flex-col gap-4 overflow-auto">{children}</Drawer.Body>
          <Drawer.Footer className="flex justify-end gap-2">
            {footer ?? (
              <Button variant="tertiary" onPress={onClose}>
                关闭
              </Button>
            )}
          </Drawer.Footer>
        </Drawer.Dialog>
      </Drawer.Content>
    </Drawer.Backdrop>
  );
}
