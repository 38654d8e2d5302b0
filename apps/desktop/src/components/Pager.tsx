import { Pagination } from '@heroui/react';
import type { ReactElement } from 'react';
import { pageWindow } from './pager';

export interface PagerProps {
  page: number;
  pageCount: number;
  onPageChange: (page: number) => void;
}

/** Page buttons with previous and next; nothing for a single page. */
export function Pager({ page, pageCount, onPageChange }: PagerProps): ReactElement | null {
  if (pageCount <= 1) return null;
  return (
    <Pagination aria-label="分页" className="justify-center">
      <Pagination.Content>
        <Pagination.Item>
          <Pagination.Previous
            aria-label="上一页"
            isDisabled={page <= 1}
            onPress={() => {
              onPageChange(page - 1);
            }}
          >
            <Pagination.PreviousIcon />
          </Pagination.Previous>
        </Pagination.Item>
        {pageWindow(page, pageCount).map((p, i) =>
          p === '…' ? (
            <Pagination.Item key={`gap-${i}`}>
              <Pagination.Ellipsis />
            </Pagination.Item>
          ) : (
            <Pagination.Item key={p}>
              <Pagination.Link
                aria-label={`第 ${p} 页`}
                isActive={p === page}
                onPress={() => {
                  onPageChange(p);
                }}
              >
                {p}
              </Pagination.Link>
            </Pagination.Item>
          ),
        )}
        <Pagination.Item>
          <Pagination.Next
            aria-label="下一页"
            isDisabled={page >= pageCount}
            onPress={() => {
              onPageChange(page + 1);
            }}
          >
            <Pagination.NextIcon />
          </Pagination.Next>
        </Pagination.Item>
      </Pagination.Content>
    </Pagination>
  );
}
