import { Dropdown, Skeleton, Table } from '@heroui/react';
import type { Key, SortDescriptor } from '@heroui/react';
import { EllipsisVertical } from 'lucide-react';
import { useId } from 'react';
import type { ReactElement, ReactNode } from 'react';
import { Pager } from './Pager';
import { StatePanel } from './StatePanel';

export type { SortDescriptor };

export interface DataColumn<T> {
  key: string;
  label: ReactNode;
  align?: 'start' | 'center' | 'end';
  allowsSorting?: boolean;
  /** Without it the row's field named by `key` is shown. */
  render?: (row: T) => ReactNode;
}

export interface RowAction<T> {
  key: string;
  label: string;
  icon?: ReactNode;
  tone?: 'default' | 'danger';
  isDisabled?: (row: T) => boolean;
  /** Without it the action is offered on every row. */
  isShown?: (row: T) => boolean;
  onAction: (row: T) => void;
}

export interface DataTableProps<T> {
  /** Accessible name of the table. */
  label: string;
  columns: readonly DataColumn<T>[];
  rows: readonly T[];
  rowKey: (row: T) => string;
  rowActions?: readonly RowAction<T>[];
  loading?: boolean;
  error?: string | null;
  onRetry?: () => void;
  emptyTitle?: string;
  emptyHint?: ReactNode;
  compact?: boolean;
  striped?: boolean;
  sortDescriptor?: SortDescriptor;
  onSortChange?: (sort: SortDescriptor) => void;
  onRowOpen?: (row: T) => void;
  topContent?: ReactNode;
  page?: number;
  pageCount?: number;
  onPageChange?: (page: number) => void;
}

const ACTIONS_COLUMN = '__row_actions__';
const PLACEHOLDER_ROWS = 4;
const ALIGN = { start: 'text-left', center: 'text-center', end: 'text-right' } as const;

function fieldOf(row: unknown, key: string): ReactNode {
  if (row === null || typeof row !== 'object') return null;
  const value = (row as Record<string, unknown>)[key];
  if (value === null || value === undefined) return '';
  if (typeof value === 'string' || typeof value === 'number') return value;
  if (typeof value === 'boolean') return value ? '是' : '否';
  return JSON.stringify(value);
}

export function DataTable<T>(props: DataTableProps<T>): ReactElement {
  const { label, columns, rows, rowKey, rowActions, loading = false, error, onRetry } = props;
  const { compact = false, striped = false, page, pageCount, onPageChange } = props;
  if (error) {
    return (
      <div className="flex flex-col gap-3">
        {props.topContent}
        <StatePanel state="error" message={error} onRetry={onRetry} />
      </div>
    );
  }
  const hasActions = (rowActions?.length ?? 0) > 0;
  const cellPad = compact ? 'py-1' : 'py-2.5';
  return (
    <div className="flex flex-col gap-3">
      {props.topContent}
      <Table>
        <Table.ScrollContainer className="max-h-[68vh] overflow-auto">
          <Table.Content
            aria-label={label}
            sortDescriptor={props.sortDescriptor}
            onSortChange={props.onSortChange}
            className="min-w-full"
          >
            <Table.Header className="sticky top-0 z-10">
              {[
                ...columns.map((c, i) => (
                  <Table.Column
                    key={c.key}
                    id={c.key}
                    isRowHeader={i === 0}
                    allowsSorting={c.allowsSorting}
                    className={ALIGN[c.align ?? 'start']}
                  >
                    {c.allowsSorting
                      ? ({ sortDirection }) => (
                          <Table.SortableColumnHeader sortDirection={sortDirection}>
                            {c.label}
                          </Table.SortableColumnHeader>
                        )
                      : c.label}
                  </Table.Column>
                )),
                ...(hasActions
                  ? [
                      <Table.Column
                        key={ACTIONS_COLUMN}
                        id={ACTIONS_COLUMN}
                        className="w-12 text-right"
                      >
                        <span className="sr-only">操作</span>
                      </Table.Column>,
                    ]
                  : []),
              ]}
            </Table.Header>
            <Table.Body
              renderEmptyState={() =>
                loading ? null : (
                  <StatePanel state="empty" title={props.emptyTitle} hint={props.emptyHint} />
                )
              }
            >
              {loading
                ? Array.from({ length: PLACEHOLDER_ROWS }, (_, i) => (
                    <Table.Row
                      key={`placeholder-${i}`}
                      id={`placeholder-${i}`}
                      aria-label="加载中…"
                    >
                      {[
                        ...columns.map((c) => (
                          <Table.Cell key={c.key}>
                            <Skeleton className="h-4 w-full rounded" />
                          </Table.Cell>
                        )),
                        ...(hasActions ? [<Table.Cell key={ACTIONS_COLUMN} />] : []),
                      ]}
                    </Table.Row>
                  ))
                : rows.map((row, index) => {
                    const id = rowKey(row);
                    return (
                      <Table.Row
                        key={id}
                        id={id}
                        onAction={props.onRowOpen ? () => props.onRowOpen?.(row) : undefined}
                        className={[
                          striped && index % 2 === 1 ? 'bg-surface-secondary' : '',
                          props.onRowOpen ? 'cursor-pointer' : '',
                        ].join(' ')}
                      >
                        {[
                          ...columns.map((c) => (
                            <Table.Cell
                              key={c.key}
                              className={`${ALIGN[c.align ?? 'start']} ${cellPad}`}
                            >
                              {c.render ? c.render(row) : fieldOf(row, c.key)}
                            </Table.Cell>
                          )),
                          ...(hasActions && rowActions
                            ? [
                                <Table.Cell
                                  key={ACTIONS_COLUMN}
                                  className={`text-right ${cellPad}`}
                                >
                                  <RowActionsMenu row={row} actions={rowActions} />
                                </Table.Cell>,
                              ]
                            : []),
                        ]}
                      </Table.Row>
                    );
                  })}
            </Table.Body>
          </Table.Content>
        </Table.ScrollContainer>
      </Table>
      {page !== undefined && pageCount !== undefined && onPageChange && (
        <Pager page={page} pageCount={pageCount} onPageChange={onPageChange} />
      )}
    </div>
  );
}

function RowActionsMenu<T>({
  row,
  actions,
}: {
  row: T;
  actions: readonly RowAction<T>[];
}): ReactElement | null {
  const shown = actions.filter((a) => a.isShown?.(row) !== false);
  const disabled = shown.filter((a) => a.isDisabled?.(row) === true).map((a) => a.key);
  // The menu is named on its own, not after the trigger it opens from.
  const menuName = useId();
  if (shown.length === 0) return null;
  return (
    <Dropdown>
      <span id={menuName} hidden>
        行操作菜单
      </span>
      <Dropdown.Trigger
        aria-label="行操作"
        className="button button--ghost button--sm button--icon-only inline-flex items-center justify-center"
      >
        <EllipsisVertical size={16} aria-hidden="true" />
      </Dropdown.Trigger>
      <Dropdown.Popover placement="bottom end">
        <Dropdown.Menu
          aria-labelledby={menuName}
          disabledKeys={disabled}
          onAction={(key: Key) => shown.find((a) => a.key === key)?.onAction(row)}
        >
          {shown.map((a) => (
            <Dropdown.Item
              key={a.key}
              id={a.key}
              textValue={a.label}
              className={a.tone === 'danger' ? 'text-danger' : undefined}
            >
              <span className="flex items-center gap-2">
                {a.icon !== undefined && <span aria-hidden="true">{a.icon}</span>}
                {a.label}
              </span>
            </Dropdown.Item>
          ))}
        </Dropdown.Menu>
      </Dropdown.Popover>
    </Dropdown>
  );
}
