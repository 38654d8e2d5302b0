import '@testing-library/jest-dom/vitest';
import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';

afterEach(() => {
  cleanup();
  Reflect.deleteProperty(window, '__ORVANE_SHELL__');
  localStorage.clear();
  sessionStorage.clear();
});
