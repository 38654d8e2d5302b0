import { Button } from '@heroui/react';
import {
  ArrowDown,
  ArrowUp,
  AudioLines,
  BadgePercent,
  Code,
  FileText,
  FormInput,
  Frame,
  Heart,
  Image,
  Link,
  Megaphone,
  Network,
  Puzzle,
  ShieldCheck,
  ShoppingCart,
  Trash2,
  Type,
  UserRound,
  Users,
  Video,
} from 'lucide-react';
import type { LucideIcon } from 'lucide-react';
import type { ReactElement } from 'react';

const ICONS: Record<string, LucideIcon> = {
  Text: Type,
  Image,
  Video,
  Audio: AudioLines,
  Document: FileText,
  Form: FormInput,
  Warranty: ShieldCheck,
  Discount: BadgePercent,
  Shopping: ShoppingCart,
  Link,
  AdSlot: Megaphone,
  AccountHub: UserRound,
  Wishlist: Heart,
  ReferralPage: Users,
  Hub: Network,
  iFrame: Frame,
  CustomHtml: Code,
};

export function ModuleIcon({ type }: { type: string }): ReactElement {
  const Icon = ICONS[type] ?? Puzzle;
  return <Icon size={16} aria-hidden="true" className="shrink-0" />;
}

const ACTIONS = { up: ArrowUp, down: ArrowDown, delete: Trash2 } as const;

/** A small icon button of a row: move up, move down or delete. */
export function RowAction({
  action,
  label,
  isDisabled = false,
  onPress,
}: {
  action: keyof typeof ACTIONS;
  label: string;
  isDisabled?: boolean;
  onPress: () => void;
}): ReactElement {
  const Icon = ACTIONS[action];
  return (
    <Button
      size="sm"
      variant="ghost"
      isIconOnly
      aria-label={label}
      isDisabled={isDisabled}
      onPress={onPress}
    >
      <Icon size={14} aria-hidden="true" />
    </Button>
  );
}
