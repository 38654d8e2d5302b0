import type { DownloadProgress } from './host';

// The texts of the assistant's start-up states.

const PHASES: Readonly<Record<string, string>> = {
  manifest: '拉取版本清单',
  verifying: '校验完整性',
  extracting: '解压',
  done: '就绪',
};

export function progressPercent(p: DownloadProgress): number {
  if (p.total <= 0) return 0;
  return Math.min(100, Math.round((p.downloaded / p.total) * 100));
}

export function progressText(p: DownloadProgress | null): string {
  if (!p) return '首次启动正在下载与初始化 openclaw runtime…';
  if (p.phase === 'downloading') return `下载中 ${progressPercent(p)}%`;
  return Object.hasOwn(PHASES, p.phase) ? (PHASES[p.phase] ?? p.phase) : p.phase;
}

const MIB = 1024 * 1024;

export function progressBytes(p: DownloadProgress): string {
  return `${(p.downloaded / MIB).toFixed(1)} / ${(p.total / MIB).toFixed(1)} MB`;
}

export type FailureHint = 'no-host' | 'manifest' | 'refused';

// The bridge's own answer for a command it does not have ("Command … not
// found") also reads as "Not Found"; it is told apart first.
const NO_HOST = /command \S+ not found|unknown command|desktop shell unavailable/i;
const MANIFEST = /404|not found|cannot get/i;
const REFUSED = /econnrefused|connection refused|fetch failed/i;

export function failureHint(error: string): FailureHint | null {
  if (NO_HOST.test(error)) return 'no-host';
  if (MANIFEST.test(error)) return 'manifest';
  if (REFUSED.test(error)) return 'refused';
  return null;
}

/** Where the desktop app reads the assistant's gateway from (see the README). */
export const SETTINGS_FILE = '~/.config/orvane-quilora/assistant.json';
