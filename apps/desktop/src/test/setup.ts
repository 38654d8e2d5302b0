import '@testing-library/jest-dom/vitest';
import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';
import { provideCredentials } from '@/api/client';
import { currentTokens } from '@/session/tokens';
import { WAIT_TIMEOUT_MS } from './wait';

// Page tests wait for what they assert, with the margin of test/wait.ts.
configure({ asyncUtilTimeout: WAIT_TIMEOUT_MS });

// As at start-up: requests are signed with the session's current tokens.
provideCredentials(currentTokens);

// Files of pure rules declare "@vitest-environment node" and get no DOM at all.
if (typeof window !== 'undefined') {
  afterEach(() => {
    cleanup();
    Reflect.deleteProperty(window, '__ORVANE_SHELL__');
    localStorage.clear();
    sessionStorage.clear();
  });
}
