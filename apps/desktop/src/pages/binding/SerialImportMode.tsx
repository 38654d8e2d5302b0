import { Button, Label, ProgressBar, Spinner, Switch, TextArea, TextField } from '@heroui/react';
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { Download, FileUp } from 'lucide-react';
import { useEffect, useMemo, useRef, useState } from 'react';
import type { ReactElement } from 'react';
import type { BulkSerializeResult } from '@/api/catalogue/trace';
import { isAbort } from '@/api/errors';
import { listSkusQuery } from '@/api/queries/products';
import { bulkSerializeItemsMutation } from '@/api/queries/trace';
import { csvFile } from '@/components/csv';
import { parseCsvInChunks } from '@/components/csvChunks';
import { DataTable } from '@/components/DataTable';
import { saveFile } from '@/components/download';
import { Select } from '@/components/Field';
import { NoticeBar } from '@/components/NoticeBar';
import { useNotice } from '@/components/notice';
import { StatePanel } from '@/components/StatePanel';
import { useLoadFailure } from './modes';
import {
  CLOSED_GATE,
  INITIAL_MAPPING,
  PROBLEM_ROWS_SHOWN,
  TEMPLATE_LINES,
  TEMPLATE_NAME,
  canImport,
  columnChoices,
  currentResult,
  importKey,
  importReport,
  importRows,
  problemCount,
  resultHeadline,
  sameColumn,
  templateText,
} from './serialImport';
import type { ColumnMapping, GateState } from './serialImport';
import { skuText } from './target';

type Problem = BulkSerializeResult['errors'][number];

const NOT_IMPORTED = 'none';
const SHOWN_CHARS = 256 * 1024;
const SHOWN_LINES = 200;

function headOf(content: string): string {
  let end = 0;
  for (let i = 0; i < SHOWN_LINES && end !== -1; i++) end = content.indexOf('\n', end + 1);
  return end === -1 ? content.slice(0, SHOWN_CHARS) : content.slice(0, end + 1);
}

export function SerialImportMode({ canImport: mayImport }: { canImport: boolean }): ReactElement {
  const notice = useNotice();
  const { fail } = notice;
  const client = useQueryClient();
  const skus = useQuery(listSkusQuery());
  useLoadFailure(skus, notice);
  const [skuId, setSkuId] = useState('');
  const [text, setText] = useState('');
  // A large file is imported whole but only its head is shown: a text area
  // holding megabytes would stall the page on every render.
  const [loaded, setLoaded] = useState<{ name: string; head: string } | null>(null);
  // Bumped on every change of the text, so a check never outlives it.
  const [textVersion, setTextVersion] = useState(0);
  const [records, setRecords] = useState<string[][]>([]);
  const [progress, setProgress] = useState<number | null>(null);
  const [mapping, setMapping] = useState<ColumnMapping>(INITIAL_MAPPING);
  const [gate, setGate] = useState<GateState>(CLOSED_GATE);
  const sending = useMutation(bulkSerializeItemsMutation(client));
  const file = useRef<HTMLInputElement>(null);

  // Large files are read in chunks, so the page keeps answering.
  useEffect(() => {
    const controller = new AbortController();
    const timer = window.setTimeout(() => {
      setProgress(0);
      parseCsvInChunks(text, setProgress, controller.signal).then(
        (parsed) => {
          setRecords(parsed);
          setProgress(null);
        },
        (e: unknown) => {
          if (isAbort(e)) return;
          setRecords([]);
          setProgress(null);
          fail(e);
        },
      );
    }, 150);
    return () => {
      window.clearTimeout(timer);
      controller.abort();
    };
  }, [text, fail]);

  const changeText = (next: string): void => {
    setText(next);
    setLoaded(null);
    setTextVersion((v) => v + 1);
  };

  const rows = useMemo(() => importRows(records, mapping), [records, mapping]);
  const key = importKey(skuId, textVersion, mapping);
  const result = currentResult(gate, key);
  const columns = columnChoices(records);
  const columnOptions = columns.map((c) => ({ value: String(c.index), label: c.label }));
  const optional = [{ value: NOT_IMPORTED, label: '不导入' }, ...columnOptions];
  const ready = skuId !== '' && rows.length > 0 && !sameColumn(mapping) && progress === null;

  const send = (dryRun: boolean): void => {
    const sentKey = key;
    sending.mutate(
      { skuId, rows, dryRun },
      {
        onSuccess: (answer) => {
          const r = { ...answer, dryRun: answer.dryRun ?? dryRun };
          setGate({ result: r, key: sentKey });
          if (dryRun) notice.clear();
          else notice.succeed(importReport(r));
        },
        onError: notice.fail,
      },
    );
  };

  const readFile = (f: File | undefined): void => {
    if (f === undefined) return;
    f.text().then((content) => {
      changeText(content);
      if (content.length > SHOWN_CHARS) setLoaded({ name: f.name, head: headOf(content) });
    }, notice.fail);
  };

  if (skus.isPending) return <Spinner size="sm" aria-label="加载商品" />;
  const skuList = skus.data ?? [];

  return (
    <div className="flex flex-col gap-4">
      <NoticeBar notice={notice} />
      <section className="flex flex-col gap-2">
        <h3 className="text-sm font-semibold">① 这批码属于哪个商品</h3>
        {skuList.length === 0 ? (
          <StatePanel
            state="empty"
            title="还没有商品"
            hint="先在「单码改绑」或发码页建商品,再来批量导入一物一码。"
          />
        ) : (
          <Select
            label="商品(SKU)"
            placeholder="选择商品(SKU)"
            value={skuId}
            options={skuList.map((s) => ({ value: s.id, label: skuText(s) }))}
            onChange={setSkuId}
          />
        )}
      </section>

      <section className="flex flex-col gap-2">
        <h3 className="text-sm font-semibold">② 上传或粘贴码↔序列号对照表</h3>
        <div className="flex flex-wrap items-center gap-2">
          <Button
            size="sm"
            variant="secondary"
            onPress={() => {
              saveFile(csvFile(templateText()), TEMPLATE_NAME);
            }}
          >
            <Download size={14} aria-hidden="true" />
            下载模板
          </Button>
          <Button
            size="sm"
            variant="secondary"
            onPress={() => {
              file.current?.click();
            }}
          >
            <FileUp size={14} aria-hidden="true" />
            选择 CSV 文件
          </Button>
          <input
            ref={file}
            type="file"
            accept=".csv,text/csv"
            className="hidden"
            aria-label="CSV 文件"
            onChange={(e) => {
              readFile(e.target.files?.[0]);
              e.target.value = '';
            }}
          />
          <span className="text-xs text-muted">或直接粘贴到下方</span>
        </div>
        <TextField
          value={loaded?.head ?? text}
          onChange={changeText}
          className="flex flex-col gap-1"
        >
          <Label>码↔序列号对照表</Label>
          <TextArea
            rows={Math.min(6, Math.max(3, (loaded?.head ?? text).split('\n', 7).length))}
            placeholder={`${TEMPLATE_LINES[0]}\n${TEMPLATE_LINES[1]}`}
            className="font-mono text-xs"
          />
        </TextField>
        {loaded !== null && (
          <p className="text-xs text-muted">
            已载入文件「{loaded.name}」,这里只显示前 {SHOWN_LINES}{' '}
            行,导入按整份文件;在上方改动会换成改动后的文字。
          </p>
        )}
        {progress !== null && text !== '' && (
          <ProgressBar aria-label="解析进度" value={Math.round(progress * 100)} className="w-full">
            <ProgressBar.Output />
            <ProgressBar.Track>
              <ProgressBar.Fill />
            </ProgressBar.Track>
          </ProgressBar>
        )}
      </section>

      {columns.length > 0 && (
        <section className="flex flex-col gap-2">
          <h3 className="text-sm font-semibold">
            ③ 列映射(共 {columns.length} 列 · {rows.length} 行数据)
          </h3>
          <Switch
            isSelected={mapping.header}
            onChange={(header) => {
              setMapping({ ...mapping, header });
            }}
          >
            <Switch.Control>
              <Switch.Thumb />
            </Switch.Control>
            <Switch.Content>首行是表头</Switch.Content>
          </Switch>
          <div className="grid gap-3 md:grid-cols-4">
            <Select
              label="码号列 *"
              value={String(mapping.token)}
              options={columnOptions}
              onChange={(v) => {
                setMapping({ ...mapping, token: Number(v) });
              }}
            />
            <Select
              label="序列号列 *"
              value={String(mapping.serial)}
              options={columnOptions}
              onChange={(v) => {
                setMapping({ ...mapping, serial: Number(v) });
              }}
            />
            <Select
              label="批号列"
              value={mapping.lot === null ? NOT_IMPORTED : String(mapping.lot)}
              options={optional}
              onChange={(v) => {
                setMapping({ ...mapping, lot: v === NOT_IMPORTED ? null : Number(v) });
              }}
            />
            <Select
              label="生产日期列"
              value={mapping.mfgDate === null ? NOT_IMPORTED : String(mapping.mfgDate)}
              options={optional}
              onChange={(v) => {
                setMapping({ ...mapping, mfgDate: v === NOT_IMPORTED ? null : Number(v) });
              }}
            />
          </div>
          {sameColumn(mapping) && (
            <p className="text-sm text-danger" role="alert">
              码号列与序列号列不能是同一列。
            </p>
          )}
        </section>
      )}

      {ready && mayImport && (
        <div className="flex flex-col gap-2">
          <div className="flex flex-wrap gap-2">
            <Button
              variant="secondary"
              isDisabled={sending.isPending}
              isPending={sending.isPending && sending.variables.dryRun === true}
              onPress={() => {
                send(true);
              }}
            >
              预检差异
            </Button>
            <Button
              variant="primary"
              isDisabled={!canImport(gate, key) || sending.isPending}
              isPending={sending.isPending && sending.variables.dryRun === false}
              onPress={() => {
                send(false);
              }}
            >
              确认导入{result?.dryRun === true ? `(${String(result.bound)} 可绑)` : ''}
            </Button>
          </div>
          {result === null && (
            <p className="text-xs text-muted">先「预检差异」确认无误,再确认导入。</p>
          )}
          {sending.isPending && (
            <p className="text-xs text-muted" role="status">
              正在{sending.variables.dryRun === true ? '预检' : '导入'} {rows.length} 行…
            </p>
          )}
        </div>
      )}

      {result !== null && <ResultBox result={result} />}
    </div>
  );
}

function ResultBox({ result }: { result: BulkSerializeResult }): ReactElement {
  const problems = problemCount(result);
  return (
    <div className="flex flex-col gap-2 rounded-xl border border-border p-3" role="status">
      <p className="text-sm font-semibold">{resultHeadline(result)}</p>
      {problems > 0 && (
        <>
          <p className="text-sm text-warning" title="这些行不会被绑定">
            {problems} 行有问题
          </p>
          <DataTable<Problem>
            label="导入问题行"
            compact
            columns={[
              { key: 'token', label: '码号', render: (p) => p.token || '—' },
              { key: 'serial', label: '序列号', render: (p) => p.serial || '—' },
              { key: 'reason', label: '原因' },
            ]}
            rows={result.errors.slice(0, PROBLEM_ROWS_SHOWN)}
            rowKey={(p) => String(result.errors.indexOf(p))}
          />
        </>
      )}
    </div>
  );
}
