import {
  Bot,
  LayoutDashboard,
  Megaphone,
  QrCode,
  Settings,
  User,
  UsersRound,
  WandSparkles,
} from 'lucide-react';
import type { LucideIcon } from 'lucide-react';
import type { NavIconName } from './model';

const ICONS: Record<NavIconName, LucideIcon> = {
  'layout-dashboard': LayoutDashboard,
  'qr-code': QrCode,
  'users-round': UsersRound,
  megaphone: Megaphone,
  'wand-sparkles': WandSparkles,
  bot: Bot,
  settings: Settings,
  user: User,
};

export function navIcon(name: NavIconName): LucideIcon {
  return ICONS[name];
}
