export { ConsoleShell, consoleShellConfig } from './ConsoleShell';
export { ShellLayout } from './ShellLayout';
export type { ShellConfig } from './config';
export { applyProductTheme, PRODUCT_THEMES } from './theme/productTheme';
export { ThemePreferenceProvider, useThemePreference } from './theme/ThemePreferenceProvider';
export { useBreakpoint, breakpointOf } from './breakpoints';
export type { Breakpoint, BreakpointState } from './breakpoints';
export { useLongPress } from './longPress';
export type { LongPressOptions } from './longPress';
