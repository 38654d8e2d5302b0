import i18next, { type i18n as I18n } from 'i18next';
import { initReactI18next } from 'react-i18next';
import { FileBackend } from './fileBackend';

// The console speaks Chinese from start to end; the English files load only
// on a language change, which the console never makes.

export const LANGUAGE = 'zh-CN';
export const LOAD_PATH = '/locales/{{lng}}/{{ns}}.json';
export const DEFAULT_NAMESPACE = 'common';
// Those of start-up and the login page; the signed-in pages' namespaces
// ('nav', 'enterpriseAdmin', …) load with the first component that asks.
export const START_NAMESPACES = ['common', 'auth', 'errors'];

export interface I18nSetup {
  /** Where the files are fetched from; the embedded content by default. */
  loadPath?: string;
  /** Suspend components until their namespace loaded. */
  useSuspense?: boolean;
}

/**
 * Configures the translation service and starts loading the namespaces. A
 * missing or broken file leaves its namespace empty, so lookups fall back to
 * the default written beside each use.
 */
export function setupI18n(setup: I18nSetup = {}, instance: I18n = i18next): Promise<I18n> {
  return instance
    .use(FileBackend)
    .use(initReactI18next)
    .init({
      lng: LANGUAGE,
      fallbackLng: LANGUAGE,
      supportedLngs: ['zh-CN', 'en-US'],
      load: 'currentOnly',
      defaultNS: DEFAULT_NAMESPACE,
      ns: START_NAMESPACES,
      backend: { loadPath: setup.loadPath ?? LOAD_PATH },
      interpolation: { escapeValue: false },
      returnNull: false,
      react: { useSuspense: setup.useSuspense ?? true },
    })
    .then(() => instance);
}

export { i18next };
