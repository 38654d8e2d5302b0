export type StorageKind = 'session' | 'local';

/**
 * The storage of that kind when a test write and removal succeeds there;
 * private modes and full quotas make it throw.
 */
export function usableStorage(kind: StorageKind): Storage | undefined {
  try {
    const storage = kind === 'session' ? window.sessionStorage : window.localStorage;
    storage.setItem('__test__', '1');
    storage.removeItem('__test__');
    return storage;
  } catch {
    return undefined;
  }
}

export function readItem(kind: StorageKind, key: string): string | null {
  try {
    return (kind === 'session' ? window.sessionStorage : window.localStorage).getItem(key);
  } catch {
    return null;
  }
}

export function writeItem(kind: StorageKind, key: string, value: string): void {
  try {
    (kind === 'session' ? window.sessionStorage : window.localStorage).setItem(key, value);
  } catch {
    // storage full or blocked: the value is left out
  }
}

export function removeItem(kind: StorageKind, key: string): void {
  try {
    (kind === 'session' ? window.sessionStorage : window.localStorage).removeItem(key);
  } catch {
    // nothing to do
  }
}
