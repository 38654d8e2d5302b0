import type { BackendModule, ReadCallback, ResourceKey } from 'i18next';

export interface FileBackendOptions {
  /** Where a namespace's file lies, with {{lng}} and {{ns}} in it. */
  loadPath: string;
}

/**
 * Loads a namespace's translation file with fetch. A missing file or one that
 * does not parse leaves the namespace empty; a server error or a failed
 * request is tried again by i18next.
 */
export class FileBackend implements BackendModule<FileBackendOptions> {
  static readonly type = 'backend';
  readonly type = 'backend';
  readonly callbackApi = true;
  private loadPath = '';

  init(_services: unknown, options: FileBackendOptions): void {
    this.loadPath = options.loadPath;
  }

  read(language: string, namespace: string, callback: ReadCallback): void {
    const url = this.loadPath.replace('{{lng}}', language).replace('{{ns}}', namespace);
    fetch(url).then(
      async (response) => {
        if (!response.ok) {
          callback(
            `failed loading ${url}; status code: ${String(response.status)}`,
            response.status >= 500,
          );
          return;
        }
        let data: ResourceKey;
        try {
          data = JSON.parse(await response.text()) as ResourceKey;
        } catch {
          callback(`failed parsing ${url} to json`, false);
          return;
        }
        callback(null, data);
      },
      () => {
        callback(`failed loading ${url}`, true);
      },
    );
  }
}
