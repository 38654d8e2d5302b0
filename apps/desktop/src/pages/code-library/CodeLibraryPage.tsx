import { Button, Chip } from '@heroui/react';
import { useQuery } from '@tanstack/react-query';
import { Library, Search, X } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import { Link, useNavigate } from 'react-router';
import type { CodeRecord } from '@/api/catalogue/codes';
import { errorMessage } from '@/api/errors';
import { listCodeSegmentsQuery, listCodesQuery } from '@/api/queries/codes';
import { CODE_STATUSES, codePath, codeStatusView, purposeText } from '@/components/codes';
import { DataTable } from '@/components/DataTable';
import type { DataColumn } from '@/components/DataTable';
import { Select, TextInput } from '@/components/Field';
import { PageFrame } from '@/components/PageFrame';
import { SectionCard } from '@/components/SectionCard';
import { NO_FILTER, hasFilter, pageQuery, pagesKnown } from './library';
import type { LibraryFilter } from './library';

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
      const v = codeStatusView(c.status);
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

const STATUS_OPTIONS = [
  { value: '', label: '全部状态' },
  ...CODE_STATUSES.map((s) => ({ value: s.status, label: s.label })),
];

export function CodeLibraryPage(): ReactElement {
  const navigate = useNavigate();
  const [filter, setFilter] = useState<LibraryFilter>(NO_FILTER);
  const [page, setPage] = useState(1);
  const [quick, setQuick] = useState('');
  // Filters change on every keystroke; the table shows the answer for the
  // current filter and page only, whatever order older answers arrive in.
  const codes = useQuery(listCodesQuery(pageQuery(filter, page)));
  const segments = useQuery(listCodeSegmentsQuery());

  const change = (patch: Partial<LibraryFilter>): void => {
    setFilter({ ...filter, ...patch });
    setPage(1);
  };
  const open = (): void => {
    const t = quick.trim();
    if (t !== '') void navigate(codePath(t));
  };
  const filtered = hasFilter(filter);
  const rows = codes.data ?? [];
  const segmentOptions = [
    { value: '', label: '全部号段' },
    ...(segments.data ?? []).map((s) => ({
      value: s.prefix,
      label: s.name ? `${s.prefix} · ${s.name}` : s.prefix,
    })),
  ];

  return (
    <PageFrame
      title="码库"
      description="浏览、检索全部已发码:按状态、号段、批次过滤,点开任一码查看绑定与扫码详情。"
    >
      <SectionCard title="快速打开" icon={<Search size={18} />}>
        <div className="flex items-end gap-2">
          <TextInput
            className="flex flex-1 flex-col gap-1"
            label={<span className="sr-only">输入 token 直接打开</span>}
            placeholder="输入 token 直接打开"
            value={quick}
            onChange={setQuick}
            onEnter={open}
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
                setFilter(NO_FILTER);
                setPage(1);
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
          loading={codes.isPending}
          error={codes.isError ? errorMessage(codes.error) : null}
          onRetry={() => void codes.refetch()}
          emptyTitle={filtered ? '没有符合条件的码' : '还没有码'}
          emptyHint={
            filtered ? '换个过滤条件,或清除过滤。' : '去「发码」页发一批,这里就能逐码浏览。'
          }
          onRowOpen={(c) => void navigate(codePath(c.token))}
          page={page}
          pageCount={codes.data ? pagesKnown(page, rows.length) : page}
          onPageChange={setPage}
          topContent={
            <div className="grid gap-3 md:grid-cols-3">
              <Select
                label="状态"
                value={filter.status}
                options={STATUS_OPTIONS}
                onChange={(status) => {
                  change({ status });
                }}
              />
              <Select
                label="号段"
                value={filter.segment}
                options={segmentOptions}
                onChange={(segment) => {
                  change({ segment });
                }}
              />
              <div className="flex items-end gap-1">
                <TextInput
                  className="flex flex-1 flex-col gap-1"
                  label="批次 ID(可选)"
                  type="search"
                  value={filter.batchId}
                  onChange={(batchId) => {
                    change({ batchId });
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
              </div>
            </div>
          }
        />
      </SectionCard>
    </PageFrame>
  );
}
