import { inject } from 'vitest';

export interface PlatformInfo {
  apiBase: string;
  password: string;
}

declare module 'vitest' {
  export interface ProvidedContext {
    platform: PlatformInfo | null;
  }
}

/** The local platform server started for this run, or null when it is not built. */
export function platformServer(): PlatformInfo | null {
  return inject('platform');
}

export const DEMO_COMPANY = 'demo';
