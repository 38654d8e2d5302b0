import { Button, Chip } from '@heroui/react';
import { Library, Search, X } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import type { ReactElement } from 'react';
import { Link, useNavigate } from 'react-router';
import { listCodeSegments, listCodes } from '@/api/catalogue/codes';
import type { CodeRecord, CodeSegment } from '@/api/catalogue/codes';
import { DataTable } from '@/components/DataTable';
import type { DataColumn } from '@/components/DataTable';
import { PageFrame } from '@/components/PageFrame';
import { SectionCard } from '@/components/SectionCard';
import { LatestRequest } from './latest';
import {
  LIBRARY_STATUSES,
  NO_FILTER,
  hasFilter,
  pageQuery,
  pagesKnown,
  purposeText,
  statusView,
} from './library';
import type { LibraryFilter } from './library';

const CONTROL =
  'w-full rounded-lg border border-border bg-field-background px-3 py-2 text-sm text-foreground outline-none focus:border-accent focus:ring-2 focus:ring-accent/30';

function codePath(token: string): string {
  return `/codes/${encodeURIComponent(token)}`;
}

const COLUMNS: readonly DataColumn<CodeRecord>[] = [
  {
    key: 'token',
    label: 'token',
    render: (c) => (
      <Link
        to={codePath(c.token)}
        title="打开码详情"
        className="font-mono text-xs hover:text-accent"
      >
        {c.token}
      </Link>
    ),
  },
  {
    key: 'status',
    label: '状态',
    render: (c) => {
      const v = statusView(c.status);
      return (
        <Chip size="sm" color={v.tone}>
          {v.label}
        </Chip>
      );
    },
  },
  { key: 'resolutionType', label: '用途', render: (c) => purposeText(c.resolutionType) },
  { key: 'targetRef', label: '目标', render: (c) => c.targetRef || '—' },
  {
    key: 'segmentPrefix',
    label: '号段',
    render: (c) => (
      <Chip size="sm" variant="secondary">
        {c.segmentPrefix ?? '—'}
      </Chip>
    ),
  },
  { key: 'batchId', label: '批次', render: (c) => c.batchId || '—' },
];

export function CodeLibraryPage(): ReactElement {
  const navigate = useNavigate();
  const [segments, setSegments] = useState<CodeSegment[]>([]);
  const [filter, setFilter] = useState<LibraryFilter>(NO_FILTER);
  const [page, setPage] = useState(1);
  const [rows, setRows] = useState<CodeRecord[]>([]);
  const [pages, setPages] = useState(1);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [quick, setQuick] = useState('');
  const latest = useRef(new LatestRequest());

  useEffect(() => {
    listCodeSegments().then(setSegments, () => undefined);
    const requests = latest.current;
    return () => {
      requests.cancel();
    };
  }, []);

  // Filters change on every keystroke: only the newest request's answer
  // may fill the table.
  const fetchPage = useCallback((f: LibraryFilter, p: number) => {
    const { signal, isLatest } = latest.current.start();
    return listCodes(pageQuery(f, p), { signal }).then(
      (list) => {
        if (!isLatest()) return;
        setRows(list);
        setPages(pagesKnown(p, list.length));
        setError(null);
        setLoading(false);
      },
      (e: unknown) => {
        if (!isLatest()) return;
        setError(e instanceof Error ? e.message : String(e));
        setLoading(false);
      },
    );
  }, []);

  useEffect(() => {
    void fetchPage(filter, page);
  }, [fetchPage, filter, page]);

  const show = (f: LibraryFilter, p: number): void => {
    setLoading(true);
    setError(null);
    setFilter(f);
    setPage(p);
  };
  const change = (patch: Partial<LibraryFilter>): void => {
    show({ ...filter, ...patch }, 1);
  };
  const open = (): void => {
    const t = quick.trim();
    if (t !== '') void navigate(codePath(t));
  };
  const filtered = hasFilter(filter);

  return (
    <PageFrame
      title="码库"
      description="浏览、检索全部已发码:按状态、号段、批次过滤,点开任一码查看绑定与扫码详情。"
    >
      <SectionCard title="快速打开" icon={<Search size={18} />}>
        <div className="flex items-center gap-2">
          <input
            aria-label="输入 token 直接打开"
            placeholder="输入 token 直接打开"
            className={CONTROL}
            value={quick}
            onChange={(e) => {
              setQuick(e.target.value);
            }}
            onKeyDown={(e) => {
              if (e.key === 'Enter' && !e.nativeEvent.isComposing) open();
            }}
          />
          <Button variant="primary" isDisabled={quick.trim() === ''} onPress={open}>
            打开
          </Button>
        </div>
      </SectionCard>
      <SectionCard
        title="全部码"
        icon={<Library size={18} />}
        actions={
          filtered ? (
            <Button
              size="sm"
              variant="tertiary"
              onPress={() => {
                show(NO_FILTER, 1);
              }}
            >
              <X size={14} aria-hidden="true" />
              清除过滤
            </Button>
          ) : undefined
        }
      >
        <DataTable
          label="码库"
          columns={COLUMNS}
          rows={rows}
          rowKey={(c) => c.token}
          loading={loading}
          error={error}
          onRetry={() => {
            show(filter, page);
            void fetchPage(filter, page);
          }}
          emptyTitle={filtered ? '没有符合条件的码' : '还没有码'}
          emptyHint={
            filtered ? '换个过滤条件,或清除过滤。' : '去「发码」页发一批,这里就能逐码浏览。'
          }
          onRowOpen={(c) => void navigate(codePath(c.token))}
          page={page}
          pageCount={pages}
          onPageChange={(p) => {
            show(filter, p);
          }}
          topContent={
            <div className="grid gap-3 md:grid-cols-3">
              <label className="flex flex-col gap-1 text-sm font-medium">
                状态
                <select
                  className={CONTROL}
                  value={filter.status}
                  onChange={(e) => {
                    change({ status: e.target.value });
                  }}
                >
                  <option value="">全部状态</option>
                  {LIBRARY_STATUSES.map((s) => (
                    <option key={s.status} value={s.status}>
                      {s.label}
                    </option>
                  ))}
                </select>
              </label>
              <label className="flex flex-col gap-1 text-sm font-medium">
                号段
                <select
                  className={CONTROL}
                  value={filter.segment}
                  onChange={(e) => {
                    change({ segment: e.target.value });
                  }}
                >
                  <option value="">全部号段</option>
                  {segments.map((s) => (
                    <option key={s.prefix} value={s.prefix}>
                      {s.name ? `${s.prefix} · ${s.name}` : s.prefix}
                    </option>
                  ))}
                </select>
              </label>
              <label className="flex flex-col gap-1 text-sm font-medium">
                批次 ID(可选)
                <span className="flex items-center gap-1">
                  <input
                    className={CONTROL}
                    type="search"
                    value={filter.batchId}
                    onChange={(e) => {
                      change({ batchId: e.target.value });
                    }}
                  />
                  {filter.batchId !== '' && (
                    <Button
                      size="sm"
                      variant="ghost"
                      isIconOnly
                      aria-label="清除批次 ID"
                      onPress={() => {
                        change({ batchId: '' });
                      }}
                    >
                      <X size={14} aria-hidden="true" />
                    </Button>
                  )}
                </span>
              </label>
            </div>
          }
        />
      </SectionCard>
    </PageFrame>
  );
}
