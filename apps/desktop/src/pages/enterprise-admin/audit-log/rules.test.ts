// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  EMPTY_FILTERS,
  changesView,
  exportFileName,
  exportQuery,
  hasFilters,
  listQuery,
  pageCount,
  snapshotText,
  userAgentOf,
  withFilter,
} from './rules';

describe('audit log filters and paging', () => {
  it('a filter change on page 3 goes back to page 1 and the query carries limit and offset', () => {
    const on3 = { filters: EMPTY_FILTERS, page: 3 };
    expect(listQuery(on3)).toBe('limit=25&offset=50');
    const changed = withFilter(on3, 'source', 'logto');
    expect(changed.page).toBe(1);
    expect(listQuery(changed)).toBe('source=logto&limit=25&offset=0');
  });

  it('trims text filters, drops blank ones and keeps the backend order', () => {
    const filters = {
      ...EMPTY_FILTERS,
      endDate: '2026-12-31',
      actorUserId: ' u1 ',
      resourceType: '  ',
    };
    expect(listQuery({ filters, page: 1 })).toBe(
      'actorUserId=u1&endDate=2026-12-31&limit=25&offset=0',
    );
    expect(exportQuery(filters, 'csv')).toBe('actorUserId=u1&endDate=2026-12-31&format=csv');
    expect(hasFilters(filters)).toBe(true);
    expect(hasFilters({ ...EMPTY_FILTERS, source: ' ' })).toBe(false);
  });

  it.each([
    [0, 1],
    [25, 1],
    [26, 2],
    [251, 11],
  ])('%i entries make %i pages', (total, pages) => {
    expect(pageCount(total)).toBe(pages);
  });
});

describe('audit export file name', () => {
  const now = new Date('2026-12-21T07:05:09.123Z');
  it.each([
    ['attachment; filename="audit-logs-2026-12-21.csv"', 'audit-logs-2026-12-21.csv'],
    ['attachment; filename=plain.json', 'plain.json'],
    ['attachment; filename*=UTF-8\'\'%E5%AE%A1%E8%AE%A1.csv; filename="a.csv"', '审计.csv'],
  ])('takes the name of %j', (header, name) => {
    expect(exportFileName(header, 'csv', now)).toBe(name);
  });

  it('falls back to the time with ":" and "." replaced', () => {
    expect(exportFileName(null, 'csv', now)).toBe('audit-logs-2026-12-21T07-05-09-123Z.csv');
    expect(exportFileName('attachment', 'xlsx', now)).toBe(
      'audit-logs-2026-12-21T07-05-09-123Z.xlsx',
    );
  });
});

describe('audit entry changes', () => {
  it('tells before/after, after only, before only and none apart', () => {
    expect(changesView({ a: 1 }, { a: 2 })).toBe('both');
    expect(changesView({}, { a: 2 })).toBe('afterOnly');
    expect(changesView({ a: 1 }, null)).toBe('beforeOnly');
    expect(changesView(null, {})).toBe('none');
  });

  it('shows a cut snapshot as truncated and finds the user agent', () => {
    expect(snapshotText({ _truncated: true, bytes: 99999 })).toBeNull();
    expect(snapshotText({ a: 1 })).toBe('{\n  "a": 1\n}');
    expect(userAgentOf({ userAgent: 'Chrome' })).toBe('Chrome');
    expect(userAgentOf({ ua: 1, user_agent: 'curl' })).toBe('curl');
    expect(userAgentOf({})).toBeNull();
  });
});
