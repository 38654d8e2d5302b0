import { useCallback, useState } from 'react';
import { exportBatchCsv, exportBatchQr } from '@/api/catalogue/codes';
import { csvFile } from '@/components/csv';
import { saveFile } from '@/components/download';
import { useNotice, type Notice } from '@/components/notice';

export type DownloadKind = 'csv' | 'qr';

/** The downloads and their one notice slot. */
export interface Downloads extends Notice {
  busy: (kind: DownloadKind, batchId: string) => boolean;
  csv: (batchId: string) => Promise<void>;
  qr: (batchId: string, domain: string) => Promise<void>;
}

/** The CSV and QR pack downloads with a busy mark per batch and kind, and one notice slot. */
export function useDownloads(): Downloads {
  const [running, setRunning] = useState<ReadonlySet<string>>(new Set());
  const notice = useNotice();
  const { fail, succeed, clear } = notice;

  const run = useCallback(
    async (kind: DownloadKind, batchId: string, work: () => Promise<string>): Promise<void> => {
      const mark = `${kind}:${batchId}`;
      setRunning((s) => new Set(s).add(mark));
      clear();
      try {
        succeed(await work());
      } catch (e) {
        fail(e);
      } finally {
        setRunning((s) => {
          const next = new Set(s);
          next.delete(mark);
          return next;
        });
      }
    },
    [clear, fail, succeed],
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
    ...notice,
    busy: (kind, batchId) => running.has(`${kind}:${batchId}`),
    csv,
    qr,
  };
}
