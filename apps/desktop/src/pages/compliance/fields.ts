export const CONTROL =
  'w-full rounded-lg border border-border bg-field-background px-3 py-2 text-sm text-foreground outline-none focus:border-accent focus:ring-2 focus:ring-accent/30';
