/** How the page's cards report into its notice bar. */
export interface Notify {
  error: (text: string) => void;
  success: (text: string) => void;
}

export function message(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}
