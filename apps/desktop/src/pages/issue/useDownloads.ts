import { useCallback, useState } from 'react';
import { exportBatchCsv, exportBatchQr } from '@/api/catalogue/codes';
import { csvFile } from '@/components/csv';
import { saveFile } from '@/components/download';

export type DownloadKind = 'csv' | 'qr';

export interface Downloads {
  busy: (kind: DownloadKind, batchId: string) => boolean;
  csv: (batchId: string) => Promise<void>;
  qr: (batchId: string, domain: string) => Promise<void>;
  error: string | null;
  success: string | null;
  clear: () => void;
}

function message(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

/** The CSV and QR pack downloads with a busy mark per batch and kind, and one notice slot. */
export function useDownloads(): Downloads {
  const [running, setRunning] = useState<ReadonlySet<string>>(new Set());
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);

  const run = useCallback(
    async (kind: DownloadKind, batchId: string, work: () => Promise<string>): Promise<void> => {
      const mark = `${kind}:${batchId}`;
      setRunning((s) => new Set(s).add(mark));
      setError(null);
      setSuccess(null);
      try {
        setSuccess(await work());
      } catch (e) {
        setError(message(e));
      } finally {
        setRunning((s) => {
          const next = new Set(s);
          next.delete(mark);
          return next;
        });
      }
    },
    [],
  );

  const csv = useCallback(
    (batchId: string) =>
      run('csv', batchId, async () => {
        const { csv: text } = await exportBatchCsv(batchId);
        saveFile(csvFile(text), `quilora-batch-${batchId}.csv`);
        return `批次 ${batchId} 的 CSV 已开始下载。`;
      }),
    [run],
  );

  const qr = useCallback(
    (batchId: string, domain: string) =>
      run('qr', batchId, async () => {
        const archive = await exportBatchQr(batchId, domain);
        saveFile(archive, `quilora-qr-${batchId}.zip`);
        return `批次 ${batchId} 的二维码图包(${domain})已开始下载。`;
      }),
    [run],
  );

  return {
    busy: (kind, batchId) => running.has(`${kind}:${batchId}`),
    csv,
    qr,
    error,
    success,
    clear: () => {
      setError(null);
      setSuccess(null);
    },
  };
}
